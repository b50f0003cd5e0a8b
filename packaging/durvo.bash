# bash completion for durvo and durvo-tool. The options and commands are read from the
# programs' own --help, so the completion lists exactly what the installed programs take.

_durvo_help_words()
{
    "$1" --help 2>/dev/null | grep -oE '^  +--?[a-z][a-z0-9-]*' | tr -d ' '
}

# COMPREPLY from compgen's output, one word a line, so that names with spaces stay whole.
_durvo_reply()
{
    COMPREPLY=()
    local word
    while IFS= read -r word; do COMPREPLY+=("$word"); done < <(compgen "$@")
}

# Folders (-d) or files and folders (-f) for the word being typed. The word as typed may be
# quoted or hold backslash escapes (my\ demo); compgen wants the name itself. With
# -o filenames bash then marks folders with a slash instead of a space, and quotes what it
# inserts.
_durvo_paths()
{
    local word=$cur
    case $word in
        \'*) word=${word#\'} ;;
        \"*) word=${word#\"} ;;
        *) word=${word//\\/} ;;
    esac
    compopt -o filenames 2>/dev/null
    _durvo_reply "$1" -- "$word"
}

_durvo()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --data) _durvo_paths -d; return ;;
        --capture|--trace|--frame-hashes|--scene) _durvo_paths -f; return ;;
        --codec) _durvo_reply -W "h264 ffv1 vp9" -- "$cur"; return ;;
        --jobs) _durvo_reply -W "auto 1 2 4 8 $(nproc 2>/dev/null)" -- "$cur"; return ;;
        --preset) _durvo_reply -W "ultrafast superfast veryfast faster fast medium slow slower veryslow" -- "$cur"; return ;;
        # The play sizes of the setup dialog, then common video sizes for a capture.
        --resolution) _durvo_reply -W "800x600 640x480 320x200 720x576 512x384 400x300
                                       1280x720 1920x1080 2560x1440 3840x2160 1024x768 1280x1024" -- "$cur"; return ;;
        --mode) _durvo_reply -W "800x600 640x480 320x200 720x576 512x384 400x300" -- "$cur"; return ;;
        --pacing) _durvo_reply -W "clock music" -- "$cur"; return ;;
        --sync) _durvo_reply -W "1338 localhost:1338" -- "$cur"; return ;;
        --rows-per-beat) _durvo_reply -W "4 8 16" -- "$cur"; return ;;
    esac
    if [[ $cur == -* ]]; then
        _durvo_reply -W "$(_durvo_help_words "${COMP_WORDS[0]}")" -- "$cur"
    fi
}

_durvo_tool()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    if [[ $COMP_CWORD -eq 1 ]]; then
        local commands
        commands=$("${COMP_WORDS[0]}" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p')
        _durvo_reply -W "$commands --help --version" -- "$cur"
    elif [[ $cur == -* ]]; then
        local options
        options=$("${COMP_WORDS[0]}" "${COMP_WORDS[1]}" --help 2>/dev/null | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
        _durvo_reply -W "$options" -- "$cur"
    else
        _durvo_paths -f
    fi
}

complete -F _durvo durvo
complete -F _durvo_tool durvo-tool
