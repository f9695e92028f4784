SECTION = "Menu"

# The main menu and its buttons: the parts of the game that read it add their keys here.
VALUES = {
    # Title size of every menu button, in points; the bitmap-font title is
    # drawn at fontSize / 32 of the font's own size.
    "fontSize": 24.0,
    # Colour of the shadow under a system-font button title (0-255 each).
    "shadowColor_r": 0,
    "shadowColor_g": 0,
    "shadowColor_b": 0,
    # Colour of button titles tinted by the game (multi-icon buttons and the
    # system-font title), 0-255 each.
    "textColor_r": 255,
    "textColor_g": 255,
    "textColor_b": 255,
    # The main menu's background: a window-sized gradient behind (z -11) and
    # the menu picture over it (z -10).
    "gradientBackground": {
        # Draw the gradient.
        "enabled": True,
        # Draw the "iPhoneBackgroundImage" / "iPadBackgroundImage" picture;
        # it covers the whole window, so the gradient shows only while the
        # picture is missing.
        "showBackgroundImage": True,
        # Colour of the gradient's top edge (0-255 each): the sky.
        "topColor_r": 92,
        "topColor_g": 170,
        "topColor_b": 230,
        "topColor_a": 255,
        # Colour of the gradient's bottom edge (0-255 each): the hills.
        "bottomColor_r": 70,
        "bottomColor_g": 150,
        "bottomColor_b": 60,
        "bottomColor_a": 255,
    },
    # The main-menu picture on phones (480 x 320) and on tablets (1024 x 768).
    "iPhoneBackgroundImage": "menuPhone.png",
    "iPadBackgroundImage": "menuTablet.png",
    # Opacity of the five main buttons (0-255).
    "menuButtonOpacity": 255.0,
    # Titles of the play, options, two-player and track-builder buttons (the
    # fifth, "More Games", is fixed).
    "menuButton1_text": "Play",
    "menuButton3_text": "Options",
    "menuButton4_text": "Two Players",
    "menuButton5_text": "Build Track",
    # Points between two stacked main buttons.
    "menuButtonSpacePadding": 6.0,
    # Centre of the button column on tablets (1024 x 768 points), whose
    # buttons are twice the phone's: the phone's place, doubled, in the
    # middle of the window (over the sky on the left, clear of the rider).
    "iPadMenu_x": 292.0,
    "iPadMenu_y": 400.0,
    # Centre of the button column on phones (480 x 320 points): over the sky
    # on the left, clear of the rider.
    "iPhoneMenu_x": 130.0,
    "iPhoneMenu_y": 168.0,
    # Centre of the dashboard button on every device (bottom right).
    "iPhonePlexaMenu_x": 450.0,
    "iPhonePlexaMenu_y": 30.0,
}
