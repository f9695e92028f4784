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
}
