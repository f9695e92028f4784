SECTION = "General"

VALUES = {
    # Screen orientation at start-up: this value turns the drawing to
    # landscape; any other value keeps it portrait.
    "deviceOrientation": "UIInterfaceOrientationLandscapeRight",
    # The intro picture on the 480 x 320 layouts (phones): drawn unscaled
    # from the lower-left corner and rippled while the game starts.
    "iPhoneBackgroundImage": "introPhone.png",
    # The intro picture on the 1024 x 768 layout (tablets).
    "iPadBackgroundImage": "introTablet.png",
    # The loading bar: its picture, holding the bar's back and front. The
    # back's region ("loadingBarBack_x" ... "_height"; its x is also the
    # front's full width) and the front's region, which grows from nothing
    # to that width as the files come in.
    "loadingBar": {
        "loadingBarImage": "loadingBar.png",
        "loadingBarBack_x": 200, "loadingBarBack_y": 0, "loadingBarBack_width": 208, "loadingBarBack_height": 24,
        "loadingBarFront_x": 0, "loadingBarFront_y": 4, "loadingBarFront_width": 200, "loadingBarFront_height": 16,
    },
}
