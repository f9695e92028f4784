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
}
