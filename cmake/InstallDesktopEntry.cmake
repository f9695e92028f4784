# Run by "cmake --install": writes the desktop entry with the path of the
# installed game, so the entry starts it whether or not PREFIX/bin is on the
# PATH. SKARVEL_DESKTOP_TEMPLATE is set by the install step before this runs.
set(exe "${CMAKE_INSTALL_PREFIX}/bin/skarvel")
# The Exec key's quoting: the argument in double quotes with ", `, $ and \
# escaped, then every backslash doubled as in any string value, and % as %%.
string(REPLACE "\\" "\\\\" quoted "${exe}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
file(READ "${SKARVEL_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@EXEC@" "\"${quoted}\"" entry "${entry}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/skarvel.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
