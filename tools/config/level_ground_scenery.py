# Each ground type's look: its sheets (base name B of B.plist/B.png and
# B + "Rocks"), layers, scenery and background; and the race camera.


def _background(image, top, bottom):
    """A ground type's "background": the parallax background's sheet
    "<imageName>-per-4.pvr", how far its mountains follow the vehicle
    (scrollFactorX/Y) and how far its clouds drift each update (points); and
    the far gradient: its rectangle (the layer takes the world's bounds
    instead), its depth and its colours (r, g, b, a), "topColor" lying along
    the lower edge."""
    colours = {}
    for prefix, rgba in (("topColor", top), ("bottomColor", bottom)):
        colours.update({"%s_%s" % (prefix, c): v for c, v in zip("rgba", rgba)})
    return {
        "imageName": image, "scrollFactorX": 0.02, "scrollFactorY": 0.0, "cloudSpeedX": 0.25, "cloudSpeedY": 0.0,
        "gradient": dict({"gradientWidth": 1024, "gradientHeight": 1024, "gradientVertexZ": -500}, **colours),
    }


VALUES = {
    # Named by each track script's first line, "levelGroundType,<name>".
    "groundTypes": {
        # Meadows of the first location.
        "grass": {"levelSpriteBaseFileName": "grassLevel",
                  "background": _background("grassParallax", (150, 200, 120, 255), (110, 170, 235, 255))},
        # Red rock of the second location.
        "canyon": {"levelSpriteBaseFileName": "canyonLevel",
                  "background": _background("canyonParallax", (215, 150, 100, 255), (120, 175, 230, 255))},
        # Snowfields of the third location.
        "snow": {"levelSpriteBaseFileName": "snowLevel",
                  "background": _background("snowParallax", (225, 235, 245, 255), (120, 165, 220, 255))},
        # Bare earth: the custom tracks' ground.
        "dirt": {"levelSpriteBaseFileName": "dirtLevel",
                  "background": _background("grassParallax", (170, 140, 100, 255), (110, 170, 235, 255))},
    },
}
