# The front end as compiled into the program, checked against the Vite output it came from.
# Included from tests/CMakeLists.txt; needs kestro_web_assets and KESTRO_WEB_DIST from
# cmake/web_assets.cmake.

if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()

add_executable(kestro_asset_tests "${CMAKE_CURRENT_LIST_DIR}/embedded_assets_test.cpp")
target_compile_options(kestro_asset_tests PRIVATE ${KESTRO_WARNINGS})
target_compile_definitions(kestro_asset_tests PRIVATE KESTRO_WEB_DIST="${KESTRO_WEB_DIST}")
target_link_libraries(kestro_asset_tests PRIVATE kestro_shell kestro_web_assets GTest::gtest_main)
add_test(NAME kestro_asset_tests COMMAND kestro_asset_tests)
