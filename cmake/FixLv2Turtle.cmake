# Corrects the Turtle files that JUCE 7.0.5's LV2 helper writes into the bundle, run right after it:
#   cmake -DBUNDLE=<dir> -DNAME=<plug-in name> -DMINOR_VERSION=<n> -DMICRO_VERSION=<n> -P FixLv2Turtle.cmake
# Every correction must find the text it corrects, so a framework that writes something else stops the build
# instead of shipping a bundle half corrected.

foreach (required BUNDLE NAME MINOR_VERSION MICRO_VERSION)
    if (NOT DEFINED ${required})
        message (FATAL_ERROR "FixLv2Turtle: ${required} is not set")
    endif()
endforeach()

# Replaces `from` by `to` in `text` (a variable name), and fails if `from` does not occur exactly once.
function (replace_once text from to)
    string (FIND "${${text}}" "${from}" first)
    string (FIND "${${text}}" "${from}" last REVERSE)
    if (first EQUAL -1 OR NOT first EQUAL last)
        message (FATAL_ERROR "FixLv2Turtle: expected one occurrence of\n${from}\nin ${file}")
    endif()
    string (REPLACE "${from}" "${to}" result "${${text}}")
    set (${text} "${result}" PARENT_SCOPE)
endfunction()

# The manifest's one preset selects program 0, which does nothing here (the VST3 publishes no program list
# either), and its program property is defined nowhere. The manifest keeps the plug-in and its UI.
set (file "${BUNDLE}/manifest.ttl")
file (READ "${file}" ttl)
string (REGEX MATCH "\n<[^>\n]*:preset1>\n[^\n]*pset:Preset ;\n[^\n]*\n[^\n]*\n[^\n]*:Program>[^\n]*\n" preset "${ttl}")
if (preset STREQUAL "")
    message (FATAL_ERROR "FixLv2Turtle: no program preset in ${file}")
endif()
replace_once (ttl "${preset}" "")
# The version belongs in the manifest, where hosts compare the versions of bundles with one plug-in.
replace_once (ttl "\ta lv2:Plugin ;\n\tlv2:binary"
    "\ta lv2:Plugin ;\n\tlv2:minorVersion ${MINOR_VERSION} ;\n\tlv2:microVersion ${MICRO_VERSION} ;\n\tlv2:binary")
file (WRITE "${file}" "${ttl}")

set (file "${BUNDLE}/dsp.ttl")
file (READ "${file}" ttl)
# An analyser, also a doap:Project, the domain of the maintainer and release properties below.
replace_once (ttl "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:AnalyserPlugin , doap:Project ;\n")
# The framework writes the shared code's name, the same for the mono and the stereo plug-in, and no licence, which
# hosts' plug-in lists show: GPL version 3, as LICENSE and the README state it.
replace_once (ttl "\tdoap:name \"Velmora\" ;\n"
    "\tdoap:name \"${NAME}\" ;\n\tdoap:license <https://spdx.org/licenses/GPL-3.0-only> ;\n")
# An empty e-mail would become <>, the Turtle file's own address.
replace_once (ttl "\t\tfoaf:mbox <> ;\n" "")
# The framework writes 1.0.0 as minor version 0, which LV2 reserves for experimental plug-ins that hosts hide; the
# release numbers are even ones instead, the same as in the manifest.
string (REGEX REPLACE "\tlv2:minorVersion [0-9]+ ;\n\tlv2:microVersion [0-9]+ ;\n"
    "\tlv2:minorVersion ${MINOR_VERSION} ;\n\tlv2:microVersion ${MICRO_VERSION} ;\n" fixed "${ttl}")
if (fixed STREQUAL ttl AND NOT ttl MATCHES "lv2:minorVersion ${MINOR_VERSION} ;\n\tlv2:microVersion ${MICRO_VERSION} ;")
    message (FATAL_ERROR "FixLv2Turtle: no version in ${file}")
endif()
file (WRITE "${file}" "${fixed}")

# The UI's resize refusal is a feature, not extension data, and the options interface is extension data, not a
# feature; the UI resizes, so neither belongs where the framework puts it.
set (file "${BUNDLE}/ui.ttl")
file (READ "${file}" ttl)
replace_once (ttl "\t\tui:noUserResize ,\n" "")
replace_once (ttl "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n" "\tlv2:optionalFeature\n\t\tui:resize ,\n")
file (WRITE "${file}" "${ttl}")
