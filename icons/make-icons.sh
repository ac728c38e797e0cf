#!/bin/sh
# Renders the planner's icon from velquist.svg into every size the build and the bundle use.
# Run from anywhere; writes into this folder and frontend/public/. Needs ImageMagick and python3.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

render() {  # size output
    convert -background none -density 384 velquist.svg -resize "$1x$1" -strip \
        -define png:exclude-chunks=date,time PNG32:"$2"
}

for size in 16 24 32 48 64 128 256 512; do
    render "$size" "${size}x${size}.png"
done
mv 256x256.png 128x128@2x.png
mv 512x512.png icon512.png
cp icon512.png ../frontend/public/icon512.png

# The icon group keeps PNG images in this order: 32 first, because the window's default icon is
# the group's first image.
python3 - 32x32.png 16x16.png 24x24.png 48x48.png 64x64.png 128x128@2x.png <<'PY'
import struct, sys
images = []
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    width, height = struct.unpack('>II', data[16:24])
    images.append((width, height, data))
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for width, height, data in images:
    out += struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
for _, _, data in images:
    out += data
open('icon.ico', 'wb').write(out)
PY

# ICNS: PNG entries under their type codes, big-endian lengths that count the 8-byte headers.
python3 - <<'PY'
import struct
entries = [(b'icp4', '16x16.png'), (b'icp5', '32x32.png'), (b'ic07', '128x128.png'),
           (b'ic08', '128x128@2x.png'), (b'ic09', 'icon512.png')]
body = b''
for kind, name in entries:
    data = open(name, 'rb').read()
    body += kind + struct.pack('>I', 8 + len(data)) + data
open('icon.icns', 'wb').write(b'icns' + struct.pack('>I', 8 + len(body)) + body)
PY
