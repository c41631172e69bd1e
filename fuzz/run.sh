#!/usr/bin/env bash
# Builds the import fuzzers with clang (libFuzzer + AddressSanitizer) in
# build-fuzz/ and runs each for a bounded time. Not part of the normal build
# or test run.
#   fuzz/run.sh [seconds per target, default 60]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_PER_TARGET="${1:-60}"
BUILD="$ROOT/build-fuzz"

if ! command -v clang++ >/dev/null; then
  echo "==> Installing clang"
  if [ "$(id -u)" -eq 0 ]; then apt-get update -qq && apt-get install -y -qq --no-install-recommends clang;
  else sudo apt-get update -qq && sudo apt-get install -y -qq --no-install-recommends clang; fi
fi

FLAGS="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g -O1"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_C_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" \
  -DTESMOR_BUILD_TESTS=OFF -DTESMOR_BUILD_BENCH=OFF -DTESMOR_BUILD_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target fuzz_csv_reader fuzz_xlsx_reader fuzz_xls_formats fuzz_quick_json -- -j3

mkdir -p "$BUILD/corpus/csv" "$BUILD/corpus/xlsx" "$BUILD/corpus/xls" "$BUILD/corpus/quick"
printf 'BROJ;DATUM;SIFRA;KOLICINA;MPC\n1;05.03.2024;a;2,5;1.234,50\n' > "$BUILD/corpus/csv/seed1.csv"
printf 'SIFRA,BROJ,DATUM,SKU,KOLICINA\nk,"1",05.03.2024,"a ""b""",1\n' > "$BUILD/corpus/csv/seed2.csv"
cp -n "$ROOT"/fuzz/seeds/*.xlsx "$BUILD/corpus/xlsx/" 2>/dev/null || true
cp -n "$ROOT"/fuzz/seeds/*.xls "$BUILD/corpus/xls/" 2>/dev/null || true
printf '{"import_id":3,"records":[{"date":"2024-03-04","docNo":7,"sku":"Q-1","productName":"\xc5\xbdica \\"A\\"","quantity":1.5,"revenue":-25E-1,"x":[true,false,null,{}]}]}' > "$BUILD/corpus/quick/seed1.json"

for t in csv_reader xlsx_reader xls_formats quick_json; do
  corpus="${t%%_*}"
  echo "==> fuzz_${t} for ${SECONDS_PER_TARGET}s"
  ASAN_OPTIONS=detect_leaks=0 "$BUILD/fuzz/fuzz_${t}" "$BUILD/corpus/$corpus" \
    -max_total_time="$SECONDS_PER_TARGET" -max_len=262144 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1
done
