#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets, fuzz/corpus/<target>/seed-*, from the test fixtures
# (tests/fuzz/fuzz_seeds.cpp) and the demo catalog's install configuration. Other files there, the inputs
# that once failed, stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target fuzz_seeds
build/default/tests/fuzz_seeds fuzz/corpus

catalog="$(mktemp -d /tmp/orvo-catalog.XXXXXX)"
trap 'rm -rf "$catalog"' EXIT
tools/demo/make_catalog.sh "$catalog"
cp "$catalog/configs/uqe9137.ini" fuzz/corpus/config_file_fuzzer/seed-demo.ini
