SECTION = "Menu"

# The main menu and its buttons: the parts of the game that read it add their keys here.
VALUES = {}
