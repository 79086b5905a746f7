#!/bin/sh
# Leaves its mark beside itself after a moment, so a caller that did not wait would miss it.
sleep 0.2
echo ran > "$(dirname "$0")/ran.txt"
