#!/usr/bin/env bash
# The source archive of the commit checked out: git archive of HEAD.
#   dist.sh SOURCE_DIR ARCHIVE PREFIX
# Only in a checkout: in an unpacked archive git would find whatever repository encloses it.
set -euo pipefail
source_dir=$1 archive=$2 prefix=$3
if ! command -v git >/dev/null 2>&1 || [ ! -e "$source_dir/.git" ]; then
  echo "dist: the source archive needs git and a git checkout of Lumrick (apt-get install git)" >&2
  exit 1
fi
git -C "$source_dir" archive --format=tar.gz --prefix="$prefix/" -o "$archive" HEAD
