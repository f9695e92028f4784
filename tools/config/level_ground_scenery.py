# Each ground type's look: its sheets (base name B of B.plist/B.png and
# B + "Rocks"), its four terrain layers, the score board at the finish, and
# the race camera.
#
# Depths (vertex z) of a level, nearest first: the front face of the ground
# 0 ... 150 (front rocks), the road from z 0 (near edge) to -1000 (far edge;
# the riders race between -200 and -800), a verge behind the road to -2500,
# background rocks at -1000 ... -1200, then hills with trees from -2500 back
# to about -12000, clouds further back to -25000 and the background images
# (set by each track) behind them. The far plane is 50000 from the eye.
#
# Colours of the normal layer colours are multiplied by each track's
# "bgImage1" colour / 255 (the custom tracks use about 0.6); they stay at
# most 255 so that an untinted track does not wrap. Start- and finish-line
# colours are never tinted.


def colour(prefix, rgba):
    """The four component keys of one colour: prefix_r, _g, _b, _a."""
    r, g, b, a = rgba
    return {prefix + "_r": r, prefix + "_g": g, prefix + "_b": b, prefix + "_a": a}


def sublayer(top_z, bottom_z, height, top, bottom, shadow_top=None, shadow_bottom=None, offset=0.0,
             top_random=0.0, bottom_random=0.0, top_wave=0.0, bottom_wave=0.0, top_period=0.0, bottom_period=0.0,
             top_random_z=0.0, bottom_random_z=0.0, top_wave_z=0.0, bottom_wave_z=0.0, top_period_z=0.0,
             bottom_period_z=0.0, min_bottom_z=-40000.0, max_bottom_z=40000.0, start_line=None, finish_line=None):
    """One strip of a terrain layer. Per column (one per 50 units of track):
    the top edge at the ground's height + offset (+ jitter and a wave), at
    depth top_z; the bottom edge `height` below the top (negative: above),
    at depth bottom_z, kept within min_bottom_z ... max_bottom_z. A wave is
    amplitude x sin(column / (period + 1)). Colours are (r, g, b, a); the
    shadow colours are the track builder's for falling ground; start_line
    and finish_line are (top, bottom) pairs for the road near the lines."""
    layer = {
        "subSegmentCount": 1,  # one column per ground-cover step (the only supported value)
        "offsetFromPhysics": offset,
        "height": height,
        "topRandomAmplitude": top_random,
        "bottomRandomAmplitude": bottom_random,
        "topSinusoidAmplitude": top_wave,
        "bottomSinusoidAmplitude": bottom_wave,
        "topSinusoidFrequency": top_period,
        "bottomSinusoidFrequency": bottom_period,
        "topRandomZ": top_random_z,
        "bottomRandomZ": bottom_random_z,
        "topSinusoidZ": top_wave_z,
        "bottomSinusoidZ": bottom_wave_z,
        "topZSinusoidFrequency": top_period_z,
        "bottomZSinusoidFrequency": bottom_period_z,
        "maxBottomZ": max_bottom_z,
        "minBottomZ": min_bottom_z,
        "topZ": top_z,
        "bottomZ": bottom_z,
    }
    darker = lambda c: tuple(int(v * 0.8) for v in c[:3]) + (c[3],)  # noqa: E731
    layer.update(colour("topColor", top))
    layer.update(colour("bottomColor", bottom))
    layer.update(colour("shadowTopColor", shadow_top or darker(top)))
    layer.update(colour("shadowBottomColor", shadow_bottom or darker(bottom)))
    start = start_line or (top, bottom)
    finish = finish_line or (top, bottom)
    layer.update(colour("startLineTopColor", start[0]))
    layer.update(colour("startLineBottomColor", start[1]))
    layer.update(colour("startLineShadowTopColor", darker(start[0])))
    layer.update(colour("startLineShadowBottomColor", darker(start[1])))
    layer.update(colour("finishLineTopColor", finish[0]))
    layer.update(colour("finishLineBottomColor", finish[1]))
    layer.update(colour("finishLineShadowTopColor", darker(finish[0])))
    layer.update(colour("finishLineShadowBottomColor", darker(finish[1])))
    return layer


def tinted(colour, light):
    """An (r, g, b, a) colour as a track with that light shows it."""
    return tuple(int(v * t / 255.0) for v, t in zip(colour[:3], light)) + (colour[3],)


def line_bands(road_near, road_far, light):
    """The road's bands at the lines, as (top, bottom) pairs: the road
    chalked a little lighter at the start, and at the finish too but with
    a darker far edge. The lines' colours are never tinted while the road
    is, so they are made from the road as the location's tracks tint it
    (`light`, their usual "light" colour): pure white there showed as an
    opaque white slab from the bikes to the start lights (and the verge
    behind it, untinted, as a bright green one)."""
    def tinted(c):
        return [v * t / 255.0 for v, t in zip(c[:3], light)]

    def mix(c, towards, share):
        return tuple(int(round(v + (towards - v) * share)) for v in c) + (255,)
    near, far = tinted(road_near), tinted(road_far)
    start = (mix(near, 255, 0.2), mix(far, 255, 0.2))
    finish = (mix(near, 255, 0.2), mix(far, 0, 0.15))
    return start, finish


def ground(base, far_hill, near_hill, verge, road_near, road_far, face, cliff, hill_rise, wave, light, far):
    """A ground type's entry from its colours (r, g, b, a): far and near
    hill, the verge behind the road, the road's near and far edge, the
    front face and the cliff below it; hill_rise is how far the hills climb
    toward the back, wave the height of their rolling; light is the usual
    tint of the location's tracks (their "light" line, r g b); far: the
    location's far picture and its usual tint (image, (r, g, b))."""
    start_line, finish_line = line_bands(road_near, road_far, light)
    verge_band = (tinted(verge, light), tinted(near_hill, light))  # the verge as it is elsewhere
    return {
        "levelSpriteBaseFileName": base,  # sheets B.plist/png (trees, clouds) and B + "Rocks"
        # The far picture of a track whose header names none, placed as the
        # location's tracks place theirs (tools/make_tracks.py's header).
        "farPicture": {"image": far[0], "vertScale": 5.0, "vertPos": -80000.0, "z": -25000.0,
                       "r": far[1][0], "g": far[1][1], "b": far[1][2]},
        # Behind the road: the hillside with the trees, climbing away.
        "layersBack": [
            sublayer(-2500, -12000, -hill_rise, near_hill, far_hill, top_random=20, bottom_wave=wave,
                     bottom_period=6, bottom_random=wave * 0.5, bottom_wave_z=1500, bottom_period_z=9,
                     min_bottom_z=-14000, max_bottom_z=-9000),
        ],
        # Entry 0: the verge from the road's far edge back to the hills;
        # entry 1: the road (its near and far edge place the start lights
        # and the start and finish signs). The verge's near edge runs
        # straight, a little below the road's far edge, so no crack between
        # the two shows the sky through (a jittered edge left dotted gaps).
        "layersMiddle": [
            sublayer(-1000, -2500, -64, verge, near_hill, offset=-4.0, bottom_random=30,
                     start_line=verge_band, finish_line=verge_band),
            sublayer(0, -1000, 0, road_near, road_far, start_line=start_line, finish_line=finish_line),
        ],
        # The front face of the ground, leaning toward the viewer (the front
        # rocks stand on it); its top reaches a little over the road's near
        # edge, so no crack opens between the two: the two edges are each
        # jittered up to 1 along x, which on steep ground moves them apart
        # by the slope times that, and 2 left pinholes where it fell away.
        "layersFront": [
            sublayer(0, 150, 302, face, cliff, offset=4.0),
        ],
        # The cliff below the front face, down out of sight. Its top reaches
        # 8 up over the face's foot (nearer than the face there, and in the
        # colour the face ends in): the two edges are jittered apart, and
        # where they met edge to edge, pinholes opened along the seam on
        # steep ground.
        "layersCliffSide": [
            sublayer(150, 150, 4000, cliff, cliff, offset=-290, bottom_random=300),
        ],
        # The lip along the road's near edge (tools/art/draw_ground.py): its
        # picture stands `rise` over the front face's top edge and reaches
        # `depth` down it, and repeats every `repeat` units; the picture's
        # 64 rows (14 over the edge) at 2 units a row and its 256 columns at
        # 2 units a column (a texel to a pixel at 960 x 640 and 1024 x 768).
        "groundLip": {"image": base.replace("Level", "GroundLip") + ".png", "rise": 28.0, "depth": 100.0,
                      "repeat": 512.0},
        "shouldAddGrass": False,  # the ground covering adds nothing
        "grassVerticalOffset": 0.0,  # kept; nothing uses it
        "secondGrassVertexZ": -1500.0,  # depth of the score board's sign, behind the road
        "shouldAddSigns": True,  # the tracks' signs stand on the hillside
    }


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
        # Meadows of the first location: green hills, a sandy road.
        "grass": ground("grassLevel", far_hill=(150, 215, 150, 255), near_hill=(120, 200, 95, 255),
                        verge=(130, 210, 100, 255), road_near=(226, 196, 140, 255), road_far=(205, 170, 115, 255),
                        face=(160, 110, 72, 255), cliff=(120, 82, 55, 255), hill_rise=1400, wave=400,
                        light=(154, 159, 147), far=("grassRaceBackground.png", (150, 165, 205))),
        # Red rock of the second location: ochre mesas, a pale road.
        "canyon": ground("canyonLevel", far_hill=(232, 168, 119, 255), near_hill=(227, 180, 108, 255),
                         verge=(235, 195, 125, 255), road_near=(245, 215, 160, 255), road_far=(230, 190, 135, 255),
                         face=(200, 110, 70, 255), cliff=(160, 85, 55, 255), hill_rise=1500, wave=500,
                         light=(168, 150, 136), far=("canyonRaceBackground.png", (185, 160, 220))),
        # Snowfields of the third location: white slopes, a packed-snow road.
        "snow": ground("snowLevel", far_hill=(215, 228, 245, 255), near_hill=(238, 244, 251, 255),
                       verge=(245, 248, 252, 255), road_near=(205, 215, 230, 255), road_far=(185, 198, 218, 255),
                       face=(140, 155, 180, 255), cliff=(110, 122, 150, 255), hill_rise=1500, wave=400,
                       light=(229, 230, 235), far=("snowRaceBackground.png", (231, 234, 244))),
        # Bare earth: the custom tracks' ground.
        "dirt": ground("dirtLevel", far_hill=(170, 185, 138, 255), near_hill=(150, 170, 110, 255),
                       verge=(165, 140, 100, 255), road_near=(200, 150, 100, 255), road_far=(175, 125, 80, 255),
                       face=(130, 88, 55, 255), cliff=(100, 68, 44, 255), hill_rise=1200, wave=300,
                       light=(155, 155, 175),  # the custom tracks' header
                       far=("tropicalBackground.png", (155, 155, 200))),
    },
    # The board near the finish with the run's five best times, seen when
    # the camera flies around after the finish.
    "scoreBoard": {
        "enabled": True,  # build the board
        # The panel's gradient: a dark slate face, lighter at the top.
        "topColor_r": 60, "topColor_g": 78, "topColor_b": 96, "topColor_a": 255,
        "bottomColor_r": 28, "bottomColor_g": 38, "bottomColor_b": 52, "bottomColor_a": 255,
        # The panel's size in board units (x (scale + 1.5) in the world: 5400 x 3375).
        "signDisplayRect_width": 400.0,
        "signDisplayRect_height": 250.0,
        # The post's scale (it reaches up to the panel); the panel's is 13.5.
        "scale_x": 12.0,
        "scale_y": 12.0,
        "signSpriteFrameName": "scoreBoardPost.png",  # the post, on the track-equipment sheet
        # Line 0 is the title; lines 1-5 show the times of places 1-5,
        # lines 6-10 their riders' names.
        "firstPlaceScoreArrayIndex": 1, "secondPlaceScoreArrayIndex": 2, "thirdPlaceScoreArrayIndex": 3,
        "fourthPlaceScoreArrayIndex": 4, "fifthPlaceScoreArrayIndex": 5,
        "firstPlaceNameArrayIndex": 6, "secondPlaceNameArrayIndex": 7, "thirdPlaceNameArrayIndex": 8,
        "fourthPlaceNameArrayIndex": 9, "fifthPlaceNameArrayIndex": 10,
        # A line's y is in board units measured from 1700 world units below
        # the panel's bottom edge: y = (height above the bottom + 1700) / 13.5.
        "scoreBoardLines": (
            # The title (replaced by "<terrain> <track> Race Times"), centred near the top.
            # Sizes: seen from the fly-around's distance the board's text
            # would be 6 points tall at 22 and 18; these give 9 and more.
            [{"text": "Race Times", "fontSize": 30.0, "x": 200.0, "y": 350.0, "anchor_x": 0.5, "anchor_y": 0.5,
              "fontColor_r": 255, "fontColor_g": 230, "fontColor_b": 120}]
            # The five times, left, one row each from the top, white chalk.
            + [{"text": "--.--", "fontSize": 26.0, "x": 24.0, "y": 309.0 - 34.0 * i, "anchor_x": 0.0,
                "anchor_y": 0.5, "fontColor_r": 255, "fontColor_g": 255, "fontColor_b": 255} for i in range(5)]
            # The five names beside them.
            + [{"text": "", "fontSize": 26.0, "x": 150.0, "y": 309.0 - 34.0 * i, "anchor_x": 0.0,
                "anchor_y": 0.5, "fontColor_r": 200, "fontColor_g": 225, "fontColor_b": 255} for i in range(5)]
        ),
    },
    # The race camera (world units; speeds in units per second).
    "camera": {
        # The first focus is the vehicle's start point plus this.
        "cameraStartOffsetFromCharacterX": 0.0,
        "cameraStartOffsetFromCharacterY": 0.0,
        # Share of the way to the target zoom each frame (x 3 in the track builder).
        "zoomAlpha": 0.03,
        # Share of the way to the focal point each frame (used x 2).
        "alphaCamera": 0.1,
        # Share of the way to the look-ahead each frame.
        "alphaCameraOffset": 0.04,
        # The zoom (eye distance) of the first frame: the race opens wide and closes in.
        "cameraStartZoomValue": 3000.0,
        # The nearest zoom, reached at "zoomInFullyAtSpeed" (closer still when slower).
        # The eye stands this far plus 200 from the player's bike, whose 400
        # units then show 277 / (zoom + 200) points each (60 degrees of view
        # over 320 points): at 900 the bike is about 100 points long.
        "zoomInMax": 900.0,
        # The farthest zoom before the player's factor (0.3 ... 1) plus 4000:
        # 6400 ... 12000 (8000 at the options' default 0.5), always different
        # from zoomInMax. Large, so that the player's factor shows: the
        # zoom at any speed is zoomInMax plus the same share of it.
        "zoomOutMax": 8000.0,
        # Speeds of full zoom-in and full zoom-out; they must differ. Full
        # zoom-out lies far above the bike's top speed (about 3300), so
        # riding on the flat at about 2000 the zoom is near 1500 (the bike
        # about 65 points long at the default factor, 70 at 0.3, 54 at 1) and
        # the view widens with speed.
        "zoomInFullyAtSpeed": 300.0,
        "zoomOutFullyAtSpeed": 20000.0,
        # Eye offsets from the centre: none sideways; raised (by half of
        # this to all of it as the zoom widens), so the view looks a little
        # down onto the road and still shows the hills and the sky above
        # them at the close zoom; no extra distance.
        "eyeXOffsetFromCenter": 0.0,
        "eyeYOffsetFromCenter": 500.0,
        "eyeZOffsetFromCenter": 0.0,
    },
}

# Each ground type's parallax background and far gradient.
_types = VALUES["groundTypes"]
_types["grass"]["background"] = _background("grassParallax", (150, 200, 120, 255), (110, 170, 235, 255))
_types["canyon"]["background"] = _background("canyonParallax", (215, 150, 100, 255), (120, 175, 230, 255))
_types["snow"]["background"] = _background("snowParallax", (225, 235, 245, 255), (120, 165, 220, 255))
_types["dirt"]["background"] = _background("grassParallax", (170, 140, 100, 255), (110, 170, 235, 255))


def _spray(color):
    """A ground type's "wheelParticleEmitters": the dirt a spinning rear wheel
    throws up, in the ground's colour (r, g, b, a). A wheel spinning at its
    top rate from standing (about 1,900 units/s at the rim) throws about
    100 particles a second; a wheel that slips by less than 50 units/s throws
    none."""
    r, g, b, a = color
    return {
        "numberOfParticles": 80,  # the pool: 100 a second for 0.8 s at most
        "emissionScaleFactor": 0.05,  # particles a second per unit/s of slip
        "wheelSpinThresholdScale": 1.0,  # slip counts as it is
        "dirtColor_r": r, "dirtColor_g": g, "dirtColor_b": b, "dirtColor_a": a,
        "gravityX": 0.0, "gravityY": -1500.0,  # clods fall back
        "angle": 160.0, "angleVar": 12.0,  # degrees; the angle follows the ground
        "speed": 500.0, "speedVar": 150.0,
        "life": 0.6, "lifeVar": 0.2,  # seconds
        "startSize": 22.0,  # also its variance; the clods keep their size
    }


# Each ground type's wheel spray, the colour of its road.
_types["grass"]["wheelParticleEmitters"] = _spray((150, 110, 70, 255))
_types["canyon"]["wheelParticleEmitters"] = _spray((200, 120, 75, 255))
_types["snow"]["wheelParticleEmitters"] = _spray((240, 244, 250, 255))
_types["dirt"]["wheelParticleEmitters"] = _spray((130, 90, 55, 255))
