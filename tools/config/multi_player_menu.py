SECTION = "MultiPlayerMenu"

# The two-player lobby (480 x 320 points on phones, 1024 x 768 on tablets).
# The racer picker covers a 480 x 160 band across the lower half, so the
# "Race" button sits above it, under the "Select Challenger" title, and the
# "Yes" / "No" answer (shown while the picker is hidden) sits under the
# 'Race "<name>"?' prompt at y 120.
VALUES = {
    "gradientBackground": {
        # Draw the gradient behind the lobby.
        "enabled": True,
        # No picture over the gradient: the white labels read best on the
        # plain gradient.
        "showBackgroundImage": False,
        # Gradient colour at the top of the screen (0-255 each): night blue.
        "topColor_r": 38,
        "topColor_g": 62,
        "topColor_b": 112,
        "topColor_a": 255,
        # Gradient colour at the bottom of the screen: near black blue, so
        # the white labels and their dark shadows read over it.
        "bottomColor_r": 12,
        "bottomColor_g": 20,
        "bottomColor_b": 44,
        "bottomColor_a": 255,
    },
    # The picture over the gradient on tablets and on phones (the main
    # menu's pictures), drawn from the lower-left corner.
    "iPadBackgroundImage": "menuTablet.png",
    "iPhoneBackgroundImage": "menuPhone.png",
    # Opacity of that picture (0-255): faint, so the lobby's labels stay
    # readable on it.
    "backgroundImageOpacity": 70,
    "menuButtons": {
        # Space between the buttons of one row, in points.
        "menuButtonSpacePadding": 24.0,
        # Centre of the [Host, Join] and [Yes, No] rows on phones: under the
        # challenge prompt.
        "iPhoneMenu1_x": 240.0,
        "iPhoneMenu1_y": 60.0,
        # Centre of the [Race] row on phones: between the title and the
        # picker's top edge (y 160).
        "iPhoneMenu2_x": 240.0,
        "iPhoneMenu2_y": 205.0,
        # The same rows on tablets, whose buttons and labels are twice the
        # phone's: the phone's places, doubled and centred in the window
        # (32, 64 from the corner), as the labels are.
        "iPadMenu1_x": 512.0,
        "iPadMenu1_y": 184.0,
        "iPadMenu2_x": 512.0,
        "iPadMenu2_y": 474.0,
    },
}
