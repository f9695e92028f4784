SECTION = "General"

VALUES = {
    # Screen orientation at start-up: this value turns the drawing to
    # landscape; any other value keeps it portrait.
    "deviceOrientation": "UIInterfaceOrientationLandscapeRight",
    # The intro's start-up picture on phones (480 x 320) and on tablets
    # (1024 x 768), rippled for two seconds at launch.
    "iPhoneBackgroundImage": "introPhone.png",
    "iPadBackgroundImage": "introTablet.png",
}
