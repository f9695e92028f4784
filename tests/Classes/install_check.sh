#!/bin/sh
# Installing: "cmake --install" into a fresh prefix (with a blank in its
# path, as a home folder may have) gives PREFIX/bin/skarvel, its bundle under
# PREFIX/share/skarvel, a desktop entry that starts it and the icon. Started
# from another folder with nothing telling it where its data is, the
# installed game finds its bundle and reaches the main menu; with the bundle
# taken away it fails.
# Usage: install_check.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1 build=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/my games"

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
test -x "$prefix/bin/skarvel"
test -f "$prefix/share/skarvel/assets/Info.plist"
cmp "$prefix/share/skarvel/assets/configuration.plist" "$source/assets/configuration.plist"
cmp "$prefix/share/icons/hicolor/128x128/apps/skarvel.png" "$source/assets/icon.png"
entry="$prefix/share/applications/skarvel.desktop"
grep -qx "Exec=\"$prefix/bin/skarvel\"" "$entry"
grep -qx 'Icon=skarvel' "$entry"
grep -qx 'Name=Skarvel' "$entry"

mkdir "$work/elsewhere"
cat >"$work/elsewhere/menu.script" <<'SCRIPT'
wait-label Options 5
quit 0
SCRIPT
cd "$work/elsewhere"
unset SKARVEL_BUNDLE
if ! "$prefix/bin/skarvel" --headless --documents "$work/docs" --script menu.script 2>"$work/log"; then
  cat "$work/log" >&2
  echo "install_check: the installed game did not reach the menu" >&2
  exit 1
fi

mv "$prefix/share/skarvel/assets" "$work/moved"
if "$prefix/bin/skarvel" --headless --documents "$work/docs" --script menu.script 2>"$work/log"; then
  echo "install_check: the installed game ran without its bundle" >&2
  exit 1
fi
