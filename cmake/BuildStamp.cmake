# GitVersion: the commit the program was built from. A target that always runs
# rewrites the generated source only when the commit changes, so a new commit
# recompiles one small file.
set(QUORVEX_STAMP_CPP ${PROJECT_BINARY_DIR}/generated/GitVersionStamp.cpp)
add_custom_target(quorvex_build_stamp
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT=${QUORVEX_STAMP_CPP}
    -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildStamp.cmake
  BYPRODUCTS ${QUORVEX_STAMP_CPP}
  COMMENT "Build stamp")
