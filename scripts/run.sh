#!/bin/bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build
cmake --preset release -DBUILD_TESTING=OFF
cmake --build --preset release --target boids -j "$(nproc)"
exec build/release/bin/boids
