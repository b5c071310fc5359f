# Copies the JavaScript package SOURCE to DESTINATION and applies PATCHES
# (unified diffs against the package's root, in name order) with PATCH
# (cmake -P). Fails when a patch does not apply.
file(REMOVE_RECURSE "${DESTINATION}")
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
list(SORT PATCHES)
foreach(patch IN LISTS PATCHES)
  execute_process(COMMAND "${PATCH}" -p1 --forward --batch --quiet -d "${DESTINATION}" -i "${patch}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${patch} does not apply to ${SOURCE}")
  endif()
endforeach()
# The copy keeps the package's own times: the stamp the bundle depends on is
# made newer, or a changed patch would leave the bundle as it was.
file(TOUCH "${DESTINATION}/package.json")
