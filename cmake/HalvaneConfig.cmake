include("${CMAKE_CURRENT_LIST_DIR}/HalvaneTargets.cmake")
