#!/usr/bin/env bash
# One shard of the unit suite built for arm64, in one process.
#   unit_shard.sh TESTS SHARD SHARDS
set -uo pipefail
tests=$1
source "$(dirname "$0")/can_run.sh"
can_run "$tests" --gtest_list_tests
GTEST_TOTAL_SHARDS=$3 GTEST_SHARD_INDEX=$2 exec "$tests" --gtest_brief=1
