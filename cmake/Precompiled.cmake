# Precompiled headers and unity builds for the project's own targets.
#
# Most of a translation unit's compile time here is Qt's and GoogleTest's
# headers. Three precompiled headers are built once, each by a carrier target
# of its own, and every target of ours reuses one of them (REUSE_FROM):
#   qln_pch_core   the standard library, QtCore and QtNetwork
#   qln_pch_gui    the same with QtGui and QtWidgets
#   qln_pch_tests  the same with QtGui, QtWidgets, GoogleTest and GoogleMock
#
# gcc takes a precompiled header only when every macro defined while it was
# built is defined alike in the user: the carriers define the least (QtCore's
# own QT_CORE_LIB, the project's definitions, GoogleTest's GTEST_HAS_PTHREAD
# for the tests), and a target may define more (QT_WIDGETS_LIB, ...) as long
# as the headers in the precompiled header do not look at it. That is why Qt
# Test, whose headers look at QT_WIDGETS_LIB and friends, is left out.
# -Winvalid-pch (added by CMake) says when a target cannot use its header; it
# is a warning, never an error: such a target still builds, only slower.
#
# Both options are off until a whole tree has been built and timed with them.
# Unity builds need the sources of a library to agree on the names in their
# anonymous namespaces (qln_wireless has two byteAt, qln_wireless_ui two
# rgbColour, qln_records_ui two busyText).
#
# clang (the fuzz tree) is strict about every macro, and its targets carry
# flags of their own (fuzzer instrumentation): there each library of a few
# sources gets a precompiled header of its own instead.

option(QLN_PRECOMPILE "Precompiled headers for Qt and GoogleTest in our own targets" OFF)
option(QLN_UNITY "Unity builds (a few sources compiled as one) of our own targets" OFF)
set(QLN_UNITY_BATCH 6 CACHE STRING "Sources per unity batch")

set(QLN_PCH_CORE
  <algorithm> <array> <cstdint> <cstring> <deque> <functional> <map> <memory> <optional> <span>
  <vector>
  <QByteArray> <QByteArrayView> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QHash> <QList> <QLocale> <QObject> <QPointer> <QSet> <QString> <QStringList>
  <QTextStream> <QTimer> <QAbstractTableModel> <QHostAddress> <QTcpSocket>)
set(QLN_PCH_GUI ${QLN_PCH_CORE}
  <QApplication> <QWidget> <QLabel> <QPushButton> <QLineEdit> <QVBoxLayout> <QHBoxLayout>
  <QGridLayout> <QFormLayout> <QGroupBox> <QComboBox> <QCheckBox> <QMessageBox> <QAction> <QMenu>
  <QTableView> <QHeaderView> <QPainter> <QKeyEvent> <QMouseEvent>)
set(QLN_PCH_TESTS ${QLN_PCH_GUI} <gtest/gtest.h> <gmock/gmock.h> <QTemporaryDir>)

# qln_own_target(target): called by qln_warnings() for every target of ours;
# qln_precompile_own_targets() handles them once all are defined.
function(qln_own_target target)
  set_property(GLOBAL APPEND PROPERTY QLN_OWN_TARGETS ${target})
endfunction()

# _qln_links(target library out): whether `target` links `library`, directly
# or through libraries of ours.
function(_qln_links target library out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    if(t STREQUAL library OR aliased STREQUAL library)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(imported ${t} IMPORTED)
      if(imported)
        get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(deps ${t} LINK_LIBRARIES)
      endif()
    endif()
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_qln_pch_carrier name)
  cmake_parse_arguments(C "" "" "HEADERS;LIBS;INCLUDE_FROM" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_carrier.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${C_LIBS})
  foreach(lib IN LISTS C_INCLUDE_FROM)
    # The headers of these modules without their definitions (see above).
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(${name} PRIVATE ${C_HEADERS})
  qln_warnings_flags(${name})
endfunction()

function(qln_precompile_own_targets)
  get_property(targets GLOBAL PROPERTY QLN_OWN_TARGETS)
  if(QLN_UNITY)
    foreach(t IN LISTS targets)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QLN_UNITY_BATCH})
    endforeach()
  endif()
  if(NOT QLN_PRECOMPILE)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(t IN LISTS targets)
      get_target_property(sources ${t} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH sources n)
      get_target_property(type ${t} TYPE)
      if(n GREATER_EQUAL 4 AND NOT type STREQUAL "EXECUTABLE")
        _qln_links(${t} Qt6::Widgets gui)
        if(gui)
          target_precompile_headers(${t} PRIVATE ${QLN_PCH_GUI})
        else()
          target_precompile_headers(${t} PRIVATE ${QLN_PCH_CORE})
        endif()
      endif()
    endforeach()
    return()
  endif()

  _qln_pch_carrier(qln_pch_core HEADERS ${QLN_PCH_CORE} LIBS Qt6::Core
    INCLUDE_FROM Qt6::Network)
  _qln_pch_carrier(qln_pch_gui HEADERS ${QLN_PCH_GUI} LIBS Qt6::Core
    INCLUDE_FROM Qt6::Network Qt6::Gui Qt6::Widgets)
  if(TARGET GTest::gtest)
    _qln_pch_carrier(qln_pch_tests HEADERS ${QLN_PCH_TESTS} LIBS Qt6::Core GTest::gtest GTest::gmock
      INCLUDE_FROM Qt6::Network Qt6::Gui Qt6::Widgets)
  endif()
  foreach(t IN LISTS targets)
    _qln_links(${t} Qt6::Core core)
    if(NOT core)
      continue()
    endif()
    _qln_links(${t} GTest::gtest tests)
    _qln_links(${t} Qt6::Widgets gui)
    if(tests AND gui AND TARGET qln_pch_tests)
      target_precompile_headers(${t} REUSE_FROM qln_pch_tests)
    elseif(gui)
      target_precompile_headers(${t} REUSE_FROM qln_pch_gui)
    else()
      target_precompile_headers(${t} REUSE_FROM qln_pch_core)
    endif()
  endforeach()
endfunction()
