SECTION = "Options"

# The options screen: four groups of choice buttons on the left, three
# sliders on the right. Group keys and button names are fixed by the game;
# everything else is ours.


def button(name, title, x, y):
    """One choice button of the "buttons" sheet; the chosen one shows its
    disabled picture."""
    return {
        # Sprite frames: normal, pressed, chosen (disabled).
        "normalImage": "bOptionNormal.png",
        "selectedImage": "bOptionSelected.png",
        "disabledImage": "bOptionChosen.png",
        # No icon: the title alone.
        "icon": "text",
        # Title shown on the button.
        "title": title,
        # Icon offset (unused without an icon).
        "icon_x": 0.0,
        "icon_y": 0.0,
        # The button's fixed name, which says what it writes.
        "name": name,
        # Centre of the button, before the group's offset.
        "button_x": float(x),
        "button_y": float(y),
    }


def group(label, label_x, label_y, buttons):
    return {
        "buttons": buttons,
        # Shift of the whole group.
        "buttonGroupOffsetX": 0.0,
        "buttonGroupOffsetY": 0.0,
        # Title size of the group's buttons, in points.
        "buttonFontSize": 16.0,
        # Shadow offset of a system-font title (unused by bitmap titles).
        "buttonFontShadowOffset_x": 1.0,
        "buttonFontShadowOffset_y": -1.0,
        # No panel behind the group: neither gradient nor picture.
        "buttonGroupBackground": {
            "gradientEnabled": False,
            "showBackgroundImage": False,
            "gradientBackground": {
                # Panel colours (0-255 each), its size, place and anchor.
                "topColor_r": 255, "topColor_g": 255, "topColor_b": 255, "topColor_a": 60,
                "bottomColor_r": 255, "bottomColor_g": 255, "bottomColor_b": 255, "bottomColor_a": 30,
                "grad_x": 0.0, "grad_y": 0.0, "grad_width": 0.0, "grad_height": 0.0,
                "anchor_x": 0.0, "anchor_y": 0.0,
            },
            "image": {
                # "text": no picture.
                "backgroundImage": "text",
                "anchorX": 0.0, "anchorY": 0.0, "scaleX": 1.0, "scaleY": 1.0, "x": 0.0, "y": 0.0,
            },
        },
        # The group's caption above its buttons.
        "textLines": [
            {"fontSize": 16.0, "text": label, "text_x": float(label_x), "text_y": float(label_y),
             "anchor_x": 0.5, "anchor_y": 0.5},
        ],
    }


# Two columns of three (controls, rivals) and two rows of two (ghost,
# music), clear of the back arrow at the top left and of the sliders on the
# right (from x 235).
LEFT, RIGHT = 75, 180

VALUES = {
    # Screen title, its centre on phones and on tablets.
    "optionsNodeTitle": "Options",
    "iPhoneOptionsNodeTitle_x": 350.0,
    "iPhoneOptionsNodeTitle_y": 298.0,
    "iPadOptionsNodeTitle_x": 512.0,
    "iPadOptionsNodeTitle_y": 720.0,
    # Window-sized gradient behind everything (z -11).
    "gradientBackground": {
        "enabled": True,
        # Top and bottom edge colours (0-255 each): evening sky to dusk.
        "topColor_r": 70, "topColor_g": 130, "topColor_b": 200, "topColor_a": 255,
        "bottomColor_r": 30, "bottomColor_g": 60, "bottomColor_b": 110, "bottomColor_a": 255,
    },
    # Corner the three slider rows are laid out from (rows at +205, +125 and
    # +45, sliders at x + 45), on phones and on tablets. The tablet's rows
    # are twice the phone's, their heights spread over the window as the
    # button groups are (x 1024 / 480, y 768 / 320): its corner is the
    # phone's spread the same way (y -12 x 2.4), with the bars' right ends
    # (phone x 475) spread to x 1013 and 480 points long, so the sliders
    # stand right of the button groups as on the phone.
    "iPhone_x": 190.0,
    "iPhone_y": -12.0,
    "iPad_x": 443.0,
    "iPad_y": -29.0,
    # Titles of the slider rows: tilt sensitivity, effects volume, zoom limit.
    "auxilarySliderTitle": "Tilt Sensitivity",
    "soundEffectsVolumeTitle": "Sound Volume",
    "cameraMaxZoomTitle": "Camera Zoom Out",
    # Centre of the dashboard button (top right), phones and tablets.
    "iPhonePlexaButton_x": 452.0,
    "iPhonePlexaButton_y": 296.0,
    "iPadPlexaButton_x": 980.0,
    "iPadPlexaButton_y": 720.0,
    "buttonGroups": {
        # How the rider leans: tilt (arrow keys here) or one of the sliders.
        "buttonGroupControlType": group("Controls", LEFT, 262, [
            button("Accelerometer", "Tilt", LEFT, 237),
            button("Horizontal", "Slider", LEFT, 201),
            button("Vertical", "Up-Down", LEFT, 165),
        ]),
        # How good the recorded rivals are.
        "buttonGroupComputerSkillLevel": group("Rivals", RIGHT, 262, [
            button("Bad", "Easy", RIGHT, 237),
            button("Ok", "Fair", RIGHT, 201),
            button("Pro", "Pro", RIGHT, 165),
        ]),
        # Whether the ghost of the best run races along.
        "buttonGroupGhostPlaybackEnable": group("Ghost", (LEFT + RIGHT) / 2, 128, [
            button("ghostYes", "Yes", LEFT, 103),
            button("ghostNo", "No", RIGHT, 103),
        ]),
        # Whether race and menu music play.
        "buttonGroupEnableMusic": group("Music", (LEFT + RIGHT) / 2, 68, [
            button("musicYes", "On", LEFT, 43),
            button("musicNo", "Off", RIGHT, 43),
        ]),
    },
}
