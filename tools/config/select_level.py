SECTION = "SelectLevel"

# The level picker and the location panel (whose title uses "fontSize",
# "nodeTitle_x" and "nodeTitle_y" too).


def level_buttons(disabled="bLevelLocked.png"):
    """Ten buttons in two rows of five. For the shipped locations each is
    named by its track number from 1 (the enabling rule reads the number);
    for the player's own tracks they are the slots 0 to 9 in order.
    disabled: the frame of a button that cannot be pressed (a locked track;
    an empty slot of the player's own tracks)."""
    buttons = []
    for i in range(10):
        buttons.append({
            # Sprite frames of the "buttons" sheet: normal, pressed, disabled.
            "normalImage": "bLevelNormal.png",
            "selectedImage": "bLevelSelected.png",
            "disabledImage": disabled,
            # No icon: the title alone.
            "icon": "text",
            # The track number shown, and the button's name.
            "title": str(i + 1),
            # Icon offset (unused without an icon).
            "icon_x": 0.0,
            "icon_y": 0.0,
            # Centre of the button (before the offsets below).
            "button_x": 96.0 + 72.0 * (i % 5),
            "button_y": 190.0 if i < 5 else 110.0,
        })
    return buttons


VALUES = {
    # The picker's background: a gradient (z -11) or the dirt ground with
    # the location's far picture over it.
    "gradientBackground": {
        # Draw the gradient.
        "enabled": False,
        # Draw the ground and the location's far picture.
        "showBackgroundImage": True,
        # Gradient colours (0-255 each), top and bottom edges.
        "topColor_r": 92,
        "topColor_g": 170,
        "topColor_b": 230,
        "topColor_a": 255,
        "bottomColor_r": 70,
        "bottomColor_g": 150,
        "bottomColor_b": 60,
        "bottomColor_a": 255,
    },
    # Title of the level picker.
    "nodeTitle": "Select Track",
    # Title size in points (the bitmap font is drawn at fontSize / 32);
    # also the location panel's title.
    "fontSize": 30,
    # Title centre, top middle of the window (both scenes).
    "nodeTitle_x": 240,
    "nodeTitle_y": 288,
    # The tracks of a shipped location.
    "buttons": level_buttons(),
    # The player's own tracks: the ten slots; an empty one shows an empty
    # slot, not a lock (nothing is locked there).
    "buttonsCustomTerrain": level_buttons(disabled="bLevelEmpty.png"),
    # Scale of every level button, each axis.
    "buttonScaleX": 1.0,
    "buttonScaleY": 1.0,
    # Shift of the whole button grid.
    "buttonOffsetX": 0.0,
    "buttonOffsetY": 0.0,
    # Opacity of the level buttons (0-255).
    "buttonOpacity": 255.0,
}
