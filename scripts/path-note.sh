#!/usr/bin/env bash
# Prints how to put ~/.local/bin (where velmora.sh installs velmora-cli and velmora) on PATH, when it is not on it.
# Debian gives new users /etc/skel/.profile, which adds the folder at login when it exists; root's ~/.profile (from
# base-files) does not, and a bash login reads no ~/.profile when ~/.bash_profile or ~/.bash_login exists.
set -euo pipefail

bin="$HOME/.local/bin"
case ":$PATH:" in *":$bin:"*) exit 0 ;; esac

login=.profile
for file in .bash_profile .bash_login .profile; do
    if [ -f "$HOME/$file" ]; then login=$file; break; fi
done

echo "Note: $bin is not on your PATH, so velmora-cli and velmora need their full path there."
if [ "$login" = .profile ] && [ -f "$HOME/.profile" ] && grep -q '\.local/bin' "$HOME/.profile"; then
    echo "      Your ~/.profile adds it at your next login."
else
    echo "      To add it at every login, run: echo 'export PATH=\"\$HOME/.local/bin:\$PATH\"' >> ~/$login"
    echo "      then log in again (or run the export command in this shell for now)."
fi
