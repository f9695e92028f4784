SECTION = "HowToPlay"

# The tutorial scene (nothing in the game opens it).
VALUES = {
    # Behind everything: a sky gradient (colours 0-255), and over it the menu
    # picture when "showBackgroundImage" is on.
    "gradientBackground": {
        "enabled": True,
        "showBackgroundImage": True,
        "topColor_r": 90, "topColor_g": 160, "topColor_b": 225, "topColor_a": 255,
        "bottomColor_r": 200, "bottomColor_g": 230, "bottomColor_b": 250, "bottomColor_a": 255,
    },
    # The picture for the tablet and for the phone layouts, and its opacity
    # (0-255): faint, so the texts read over it.
    "iPadBackgroundImage": "menuTablet.png",
    "iPhoneBackgroundImage": "menuPhone.png",
    "backgroundImageOpacity": 90,
    # System-font lines, each drawn twice: the text and its shadow offset by
    # (shadowOffset_x, shadowOffset_y); position, anchor and rotation as a
    # node's.
    "textLines": [
        {"text": "How to play", "fontType": "Helvetica", "fontSize": 28, "text_x": 240, "text_y": 292,
         "anchor_x": 0.5, "anchor_y": 0.5, "rotation": 0, "shadowOffset_x": 2, "shadowOffset_y": -2,
         "fontColor_r": 255, "fontColor_g": 255, "fontColor_b": 255,
         "shadowColor_r": 40, "shadowColor_g": 34, "shadowColor_b": 51},
        {"text": "Slide to lean the rider", "fontType": "Helvetica", "fontSize": 16, "text_x": 130, "text_y": 75,
         "anchor_x": 0.5, "anchor_y": 0.5, "rotation": 0, "shadowOffset_x": 1, "shadowOffset_y": -1,
         "fontColor_r": 255, "fontColor_g": 255, "fontColor_b": 255,
         "shadowColor_r": 40, "shadowColor_g": 34, "shadowColor_b": 51},
        {"text": "or tilt the phone", "fontType": "Helvetica", "fontSize": 16, "text_x": 280, "text_y": 170,
         "anchor_x": 0.5, "anchor_y": 0.5, "rotation": 0, "shadowOffset_x": 1, "shadowOffset_y": -1,
         "fontColor_r": 255, "fontColor_g": 255, "fontColor_b": 255,
         "shadowColor_r": 40, "shadowColor_g": 34, "shadowColor_b": 51},
    ],
    # Arrows ("tutorialArrow.png", white, tinted by color_r/g/b) pointing at
    # the two sliders: left at the horizontal one's right end, right at the
    # vertical one.
    "arrows": [
        {"spriteFileName": "tutorialArrow.png", "arrowAnchor_x": 0.5, "arrowAnchor_y": 0.5,
         "scaleX": 1.0, "scaleY": 1.0, "arrow_x": 250, "arrow_y": 30, "rotation": 180,
         "color_r": 255, "color_g": 212, "color_b": 94},
        {"spriteFileName": "tutorialArrow.png", "arrowAnchor_x": 0.5, "arrowAnchor_y": 0.5,
         "scaleX": 1.0, "scaleY": 1.0, "arrow_x": 390, "arrow_y": 230, "rotation": 0,
         "color_r": 255, "color_g": 212, "color_b": 94},
    ],
    # The sliders' pictures at the tutorial's own centres, which shows both
    # at once (the race shows one, and puts either at the window's left
    # edge): the horizontal bar and its ring at the bottom left under the
    # line that names them, clear of the rocking phone, the vertical slider
    # at the right edge, where the second arrow points. The pictures keep
    # the race's sizes; the finger's strokes follow them.
    "sliderPlaces": {
        "horizontalRiderPositionSliderAnimatedCharacter": {"x": 130, "y": 30},
        "horizontalRiderPositionSliderAnimatedCharacterRing": {"x": 130, "y": 30},
        "verticalRiderPositionSliderAnimatedCharacter": {"x": 450, "y": 170},
    },
}
