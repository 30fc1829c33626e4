# Builds the two release packages from the files beside Backlume.exe.
# Run at build time (the optional files are copied there by other targets):
#   cmake -DAPP_DIR=<folder of Backlume.exe> -DEXTRAS=<a|b|c> -DOUT_DIR=<dir>
#         -DVERSION=<x.yy> -DMAKENSIS=<makensis> -DNSI=<Backlume.nsi> [-DAPP_ICON=<ico>]
#         -P Package.cmake
# EXTRAS names the files shipped beside the program when present; a missing one
# is reported and left out of both packages.
foreach(var APP_DIR OUT_DIR VERSION MAKENSIS NSI)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Package.cmake: ${var} not set")
  endif()
endforeach()
string(REPLACE "|" ";" EXTRAS "${EXTRAS}")

set(setup "${OUT_DIR}/Backlume-${VERSION}-setup.exe")
set(zip "${OUT_DIR}/Backlume-${VERSION}-portable.zip")
# The zip holds one folder so that unpacking it never scatters files.
set(portableName "Backlume-${VERSION}")
set(stageRoot "${OUT_DIR}/stage")
set(stage "${stageRoot}/${portableName}")

file(REMOVE_RECURSE "${stageRoot}")
file(MAKE_DIRECTORY "${stage}")
if(NOT EXISTS "${APP_DIR}/Backlume.exe")
  message(FATAL_ERROR "Package.cmake: ${APP_DIR}/Backlume.exe missing")
endif()
file(COPY "${APP_DIR}/Backlume.exe" DESTINATION "${stage}")

set(installLines "!macro BacklumeInstallExtras\n")
set(removeLines "!macro BacklumeRemoveExtras\n")
foreach(name IN LISTS EXTRAS)
  if(EXISTS "${APP_DIR}/${name}")
    file(COPY "${APP_DIR}/${name}" DESTINATION "${stage}")
    string(APPEND installLines "  File \"${stage}/${name}\"\n")
    string(APPEND removeLines "  Delete \"$INSTDIR\\${name}\"\n")
  else()
    message(STATUS "Backlume packages: no ${name} beside Backlume.exe, not shipped")
  endif()
endforeach()
string(APPEND installLines "!macroend\n")
string(APPEND removeLines "!macroend\n")
set(filesNsh "${OUT_DIR}/BacklumeFiles.nsh")
file(WRITE "${filesNsh}" "${installLines}${removeLines}")

set(iconArg)
if(APP_ICON AND EXISTS "${APP_ICON}")
  set(iconArg "-DAPP_ICON=${APP_ICON}")
endif()
execute_process(
  COMMAND "${MAKENSIS}" -V2 -NOCD "-DVERSION=${VERSION}" "-DOUTFILE=${setup}" "-DSTAGE_DIR=${stage}"
          "-DFILES_NSH=${filesNsh}" ${iconArg} "${NSI}"
  RESULT_VARIABLE nsisResult)
if(NOT nsisResult EQUAL 0)
  file(REMOVE "${setup}")
  message(FATAL_ERROR "makensis failed (${nsisResult})")
endif()

file(REMOVE "${zip}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${portableName}"
  WORKING_DIRECTORY "${stageRoot}"
  RESULT_VARIABLE zipResult)
if(NOT zipResult EQUAL 0)
  message(FATAL_ERROR "zip of ${stage} failed (${zipResult})")
endif()
