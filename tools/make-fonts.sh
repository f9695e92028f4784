#!/usr/bin/env bash
# Puts the game's fonts into the bundle: free fonts from Debian packages
# (installed by scripts/install-deps) copied into assets/fonts/ under the
# table of names the game asks for, their licences beside them, and the
# bitmap font "chalkboard.fnt" baked from one of them. Also bakes the small
# bitmap font the engine tests use. Reproducible: run again after a font
# package changes.
set -euo pipefail

root="$(cd -P "$(dirname "$0")/.." && pwd)"
cd "$root"

liberation=/usr/share/fonts/truetype/liberation2
comic=/usr/share/fonts/opentype/comic-neue
for f in "$liberation/LiberationSans-Regular.ttf" "$liberation/LiberationSans-Bold.ttf" "$comic/ComicNeue-Bold.otf"; do
  [ -f "$f" ] || { echo "make-fonts: $f missing (run scripts/install-deps)" >&2; exit 1; }
done

build="$root/build-tools"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARVEL_TESTS=OFF >/dev/null
cmake --build "$build" --target fntbake >/dev/null
bake="$build/tools/fntbake"

mkdir -p assets/fonts
cp "$liberation/LiberationSans-Regular.ttf" "$liberation/LiberationSans-Bold.ttf" assets/fonts/
cp /usr/share/doc/fonts-liberation2/copyright assets/fonts/LiberationSans.LICENSE
cp "$comic/ComicNeue-Bold.otf" assets/fonts/
cp /usr/share/doc/fonts-comic-neue/copyright assets/fonts/ComicNeue.LICENSE
cat > assets/fonts/fonts.txt <<'TABLE'
# Font names the game asks for, and the files (in this folder) that answer
# them. Licences: LiberationSans.LICENSE, ComicNeue.LICENSE.
Helvetica = LiberationSans-Regular.ttf
Helvetica-Bold = LiberationSans-Bold.ttf
Comic Neue Bold = ComicNeue-Bold.otf
TABLE

# The titles' bitmap font: drawn at 32 pixels, the size at which the game
# scales it by fontSize / 32, each letter outlined in the art's ink so that
# titles read over light pictures too.
"$bake" "$comic/ComicNeue-Bold.otf" 32 assets/chalkboard.fnt --width 512 --outline 2

# Test fixture: a small sans-serif bitmap font.
mkdir -p tests/data/fonts
"$bake" "$liberation/LiberationSans-Regular.ttf" 16 tests/data/fonts/sans16.fnt --width 256
