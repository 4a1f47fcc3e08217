#!/usr/bin/env bash
# Fetches one Debian 12 source package's files into a folder, without touching
# the machine's apt configuration: a private source list and private package
# lists under the folder. apt checks each file against the signed index.
# Usage: fetch-debian-source.sh <package=version> <folder>
set -euo pipefail

spec=$1
folder=$2
state=$folder/apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources"
echo "deb-src http://deb.debian.org/debian bookworm main" > "$state/sources/bookworm.list"
options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$state/sources"
         -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
         -o "APT::Sandbox::User=root" -qq)
apt-get "${options[@]}" update
cd "$folder"
apt-get "${options[@]}" source --download-only "$spec"
