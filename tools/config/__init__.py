# The sources of assets/configuration.plist and assets/options.plist: one
# module per configuration section (SECTION, VALUES), plus options.py. Every
# value carries a comment saying what it does. tools/make_config.py writes the
# property lists from them; never edit the property lists by hand.

# Configuration sections in the order the file lists them.
SECTION_MODULES = [
    "general",
    "menu",
    "select_terrain",
    "select_level",
    "how_to_play",
    "options_screen",
    "game_hud",
    "level_ground",
    "multi_player_menu",
    "vehicles",
    "loading_next_level",
    "level_structure",
]
