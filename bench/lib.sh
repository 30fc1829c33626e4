# Shared by the benchmark scripts; sourced after ROOT and RUNS are set.

# Median wall time in ms of a command, over RUNS runs.
median_ms() {
  local times=()
  for _ in $(seq "$RUNS"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'
}

# The benchmark pictures, made once in $IMAGES (BACKLUME_BENCH_IMAGES, or a
# folder under /tmp): a 24-megapixel photo-like JPEG at quality 90 (plasma
# with noise: detail, so that the codecs do real work), the same photo as
# a web download often is, progressive (cjpeg, Debian's libjpeg-turbo-progs),
# and as a camera often writes it, with restart markers.
IMAGES=${BACKLUME_BENCH_IMAGES:-/tmp/backlume-bench-images}
make_photo_jpegs() {
  mkdir -p "$IMAGES"
  if [ ! -f "$IMAGES/photo24mp.jpg" ]; then
    convert -size 1500x1000 plasma:fractal -resize '6000x4000!' -attenuate 0.3 +noise Gaussian \
      -quality 90 "$IMAGES/photo24mp.jpg"
  fi
  # The same coefficients with a restart marker at every MCU row, as many
  # cameras write them (jpegtran, the same package).
  if [ ! -f "$IMAGES/photo24mp-restart.jpg" ]; then
    jpegtran -restart 1 "$IMAGES/photo24mp.jpg" >"$IMAGES/photo24mp-restart.jpg"
  fi
  if [ ! -f "$IMAGES/photo24mp-progressive.jpg" ]; then
    djpeg -ppm "$IMAGES/photo24mp.jpg" | cjpeg -quality 90 -progressive >"$IMAGES/photo24mp-progressive.jpg"
  fi
}
