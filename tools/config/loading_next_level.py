SECTION = "LoadingNextLevel"

# The loading scene shown for half a second while the track is built.
VALUES = {
    # Title line.
    "nodeTitle": "Loading",
    # Title size in points (drawn at fontSize / 32 of the bitmap font).
    "fontSize": 44,
    # Title centre.
    "nodeTitle_x": 240,
    "nodeTitle_y": 190,
    # Start of the second line, followed by the location's name and the
    # track number.
    "loadingTitleText": "Get ready:",
    # Second line's size in points.
    "loadingTitleFontSize": 24,
    # Second line's centre.
    "loadingTitle_x": 240,
    "loadingTitle_y": 130,
}
