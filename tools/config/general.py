SECTION = "General"

VALUES = {
    # Screen orientation at start-up: this value turns the drawing to
    # landscape; any other value keeps it portrait.
    "deviceOrientation": "UIInterfaceOrientationLandscapeRight",
}
