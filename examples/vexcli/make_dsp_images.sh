#!/bin/sh
# Writes the stand-in DSP library images of the process and library cases into a firmware folder.
# Usage: make_dsp_images.sh <dir>   (for the test build: <build>/tests/vexcli/root/lib/firmware)
set -eu
dir=${1:?usage: make_dsp_images.sh <firmware dir>}
mkdir -p "$dir"

# 40-byte header: magic "QRNLIB1\0", operation name NUL-padded to 24 bytes, parameter and
# reserved word (both 0); then a 24-byte body that the stand-in ignores.
image() {
  {
    printf 'QRNLIB1\000'
    printf '%s' "$2"
    head -c $((24 - ${#2})) /dev/zero
    head -c 8 /dev/zero
    printf 'ZZZZZZZZZZZZZZZZZZZZZZZZ'
  } >"$dir/$1.bin"
}

image test_lib noop
image test_lib1 noop
image libadd add
image libsub sub
image libmul mul
echo "DSP images written to $dir"
