# The conversion plug-ins' fill and write-back against OpenNI's bare conversion, on the simulated
# depth node (run with OPEN_NI_INSTALL_PATH=<build>/rgbd/simulated_sensor, as ./rgbd bench does).
rgbd_add_benchmark(bench_conversion ${CMAKE_CURRENT_LIST_DIR}/bench_conversion.cpp LIBS OpenNI::OpenNI RgbdSimScene)
target_include_directories(bench_conversion PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
add_dependencies(bench_conversion RgbdSimSensorRegistration)
