# Source lists and framework settings that the main build (CMakeLists.txt) and the sanitiser builds (fuzz/) share,
# so that both compile the same files the same way. Paths are relative to the repository's root; velmoraRoot must
# name it.

# Every object that sees the framework's headers sees these, so that its classes have one layout everywhere.
set (velmoraFrameworkDefinitions
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_OGGVORBIS=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

# The core: dsp/ and processor/, everything a processor needs and nothing of its window. It compiles with an
# include root (velmora_core_include_root) that shows only these two folders, so that an include of editor/,
# panels/, render/ or theme/ from it does not compile; one that climbs out ("../render/...") is refused by
# CheckIncludes.cmake before the core compiles. The plug-in's window is created in plugin/PluginEntry.cpp.
set (velmoraCoreSources
    source/dsp/KWeighting.cpp
    source/dsp/LoudnessMeter.cpp
    source/dsp/SurroundLoudnessMeter.cpp
    source/dsp/TruePeakMeter.cpp
    source/dsp/SpectrumAnalyser.cpp
    source/dsp/ComplexFft.cpp
    source/processor/SampleRing.cpp
    source/processor/Processor.cpp
    source/processor/PanelCatalogue.cpp
    source/processor/StateTree.cpp)

# Makes the core's include root in the calling directory's build folder, a folder of links to source/dsp and
# source/processor, and names it in outVar: velmora_core_include_root (outVar).
function (velmora_core_include_root outVar)
    set (folder ${CMAKE_CURRENT_BINARY_DIR}/core-include)
    file (MAKE_DIRECTORY ${folder})
    foreach (subsystem dsp processor)
        file (REMOVE ${folder}/${subsystem})
        file (CREATE_LINK ${velmoraRoot}/source/${subsystem} ${folder}/${subsystem} SYMBOLIC)
    endforeach()
    set (${outVar} ${folder} PARENT_SCOPE)
endfunction()

# render: pictures at the display's pixels and the blits and fills that copy them. The fast paths through the
# software renderer (the project's only use of the framework's internals) are a file of their own, built only
# with VELMORA_RENDERER_FAST_PATHS; the files that call them see VELMORA_RENDERER_FAST_PATHS=1 then.
set (velmoraRenderSources
    source/render/ImageBlit.cpp
    source/render/PixelLayer.cpp
    source/render/UpscaledImage.cpp
    source/render/PolylineStroke.cpp)
set (velmoraRendererFastPathSources source/render/SoftwareRendererPaths.cpp)
set (velmoraRendererFastPathCallers source/render/ImageBlit.cpp source/render/UpscaledImage.cpp)

# The render tests: the pixel tests of the blits and pictures against the framework's own renderer.
set (velmoraRenderTestSources
    tests/render/ImageBlitTest.cpp
    tests/render/PixelLayerTest.cpp
    tests/render/UpscaledImageTest.cpp
    tests/render/PolylineStrokeTest.cpp)

# Prefixes each file of a list relative to the root with the root: velmora_rooted (outVar file...).
function (velmora_rooted outVar)
    set (rooted)
    foreach (file IN LISTS ARGN)
        list (APPEND rooted ${velmoraRoot}/${file})
    endforeach()
    set (${outVar} ${rooted} PARENT_SCOPE)
endfunction()
