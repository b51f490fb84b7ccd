# The user manual as HTML, with its pictures, inside every plug-in bundle and beside the
# standalone app, where the Settings page's "read the manual" link finds it:
#   Tindra.vst3/Contents/Resources/Manual/, Tindra.lv2/Manual/, Standalone/Manual/.
# Included from the top-level CMakeLists so that it can add steps to the plug-in targets.
find_package(Python3 COMPONENTS Interpreter)

if(NOT Python3_Interpreter_FOUND)
    message(WARNING "python3 not found: the plug-ins are built without the HTML manual "
                    "(the manual link then opens the web page)")
    return()
endif()

set(TINDRA_MANUAL_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/docs/manual.md")
set(TINDRA_MANUAL_IMAGES_DIR "${CMAKE_CURRENT_SOURCE_DIR}/docs/images")
set(TINDRA_MANUAL_DIR "${CMAKE_CURRENT_BINARY_DIR}/Manual")
file(GLOB TINDRA_MANUAL_IMAGES CONFIGURE_DEPENDS "${TINDRA_MANUAL_IMAGES_DIR}/*.png")

add_custom_command(
    OUTPUT "${TINDRA_MANUAL_DIR}/manual.html"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${TINDRA_MANUAL_DIR}"
    COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/tools/manual/md2html.py"
            "${TINDRA_MANUAL_SOURCE}" "${TINDRA_MANUAL_DIR}/manual.html" --images "${TINDRA_MANUAL_IMAGES_DIR}"
    DEPENDS "${TINDRA_MANUAL_SOURCE}" "${CMAKE_CURRENT_SOURCE_DIR}/tools/manual/md2html.py" ${TINDRA_MANUAL_IMAGES}
    COMMENT "Building the HTML manual"
    VERBATIM)
add_custom_target(TindraManual DEPENDS "${TINDRA_MANUAL_DIR}/manual.html")

foreach(format VST3 LV2 Standalone)
    if(NOT TARGET Tindra_${format})
        continue()
    endif()
    if(format STREQUAL "VST3")
        set(destination "$<TARGET_FILE_DIR:Tindra_${format}>/../Resources/Manual")
    else()
        set(destination "$<TARGET_FILE_DIR:Tindra_${format}>/Manual")
    endif()
    add_dependencies(Tindra_${format} TindraManual)
    add_custom_command(TARGET Tindra_${format} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${destination}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${TINDRA_MANUAL_DIR}" "${destination}"
        VERBATIM)
endforeach()
