#!/usr/bin/env bash
# Rebuilds the seed corpus of the movie fuzz target: a few tiny MP4 files
# made by ffmpeg (H.264 pictures, AAC sound or none).
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/port/fuzz/corpus/movie_fuzz"
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
video=(-f lavfi -i "testsrc2=s=16x16:r=10:d=0.3")
h264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p -bitexact -fflags +bitexact)
ff "${video[@]}" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.3" \
  "${h264[@]}" -c:a aac -ac 2 -f mp4 "$out/stereo_48k.mp4"
ff "${video[@]}" -f lavfi -i "sine=frequency=300:sample_rate=22050:duration=0.2" \
  "${h264[@]}" -c:a aac -ac 1 -f mp4 "$out/mono_22k_short_sound.mp4"
ff "${video[@]}" "${h264[@]}" -f mp4 "$out/silent.mp4"
