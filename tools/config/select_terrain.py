SECTION = "SelectTerrain"

# The terrain picker and the player picker (nothing in the game opens them).


def _terrain_button(title, icon, x):
    """One terrain button: its frames, title and icon ("text": none) with the
    icon's offset, its scale and place; its index in "buttons" is the
    terrain it selects."""
    return {"normalImage": "bLargeNormal.png", "selectedImage": "bLargeSelected.png", "title": title,
            "icon": icon, "icon_x": -52, "icon_y": 0, "scale_x": 1.0, "scale_y": 1.0,
            "button_x": x, "button_y": 150}


VALUES = {
    # The terrain picker's sky gradient (colours 0-255) and, when
    # "showBackgroundImage", the menu picture over it. The player picker
    # shows the picture, or its own sky when the picture is missing.
    "gradientBackground": {
        "enabled": True,
        "showBackgroundImage": True,
        "topColor_r": 74, "topColor_g": 185, "topColor_b": 237, "topColor_a": 255,
        "bottomColor_r": 219, "bottomColor_g": 219, "bottomColor_b": 219, "bottomColor_a": 255,
    },
    "iPadBackgroundImage": "menuTablet.png",
    "iPhoneBackgroundImage": "menuPhone.png",
    # One button per location, in terrain order.
    "buttons": [
        _terrain_button("Green Hills", "iconPlay.png", 90),
        _terrain_button("Red Canyon", "iconPlay.png", 240),
        _terrain_button("Snow Peak", "iconPlay.png", 390),
    ],
    # The buttons' titles: font, size (the picker's title is drawn at
    # fontSize / 32 of the bitmap font), colours (0-255) and shadow offset.
    "fontType": "Helvetica",
    "fontSize": 20,
    "textColor_r": 255, "textColor_g": 255, "textColor_b": 255,
    "shadowColor_r": 40, "shadowColor_g": 34, "shadowColor_b": 51,
    "shadowOffsetX": 1, "shadowOffsetY": -1,
    # The picker's title and its place.
    "nodeTitle": "Select Location",
    "nodeTitle_x": 240, "nodeTitle_y": 280,
}
