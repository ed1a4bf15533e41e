#!/bin/sh
# The link of a program or library, under umask 022 whatever the build's
# own: the programs refuse to start a file their group or others may write.
umask 022
exec "$@"
