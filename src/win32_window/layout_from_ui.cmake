# Reads the window's stored layout (the .ui file that the Qt window is built from) and writes
# the C++ table that the Win32 window is built from, so that both windows take their controls,
# geometry, texts and check states from one description.
# Usage: cmake -DUI_FILE=... -DOUT_FILE=... -P layout_from_ui.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT UI_FILE OR NOT OUT_FILE)
  message(FATAL_ERROR "layout_from_ui: UI_FILE and OUT_FILE are required")
endif()
file(READ "${UI_FILE}" ui)

set(ws "[ \t\r\n]*")

function(fail what)
  message(FATAL_ERROR "${UI_FILE}: ${what}; the Win32 window cannot be laid out from it")
endfunction()

# XML text to plain UTF-8.
function(xml_text out text)
  string(REPLACE "&#10;" "\n" text "${text}")
  string(REPLACE "&#13;" "\r" text "${text}")
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A C++ literal that keeps every byte: each one as a hex escape.
function(cxx_literal out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

# The string property NAME of a widget's own segment, or "" when it has none.
function(string_property out segment name)
  set(value "")
  if(segment MATCHES "<property name=\"${name}\"[^>]*>${ws}<string[^>/]*>([^<]*)</string>")
    set(value "${CMAKE_MATCH_1}")
  endif()
  xml_text(value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(number_property out segment name)
  if(segment MATCHES "<property name=\"${name}\"[^>]*>${ws}<number>(-?[0-9]+)</number>")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(size_property out segment name)
  if(segment MATCHES "<property name=\"${name}\"[^>]*>${ws}<size>${ws}<width>([0-9]+)</width>${ws}<height>([0-9]+)</height>")
    set(${out} "${CMAKE_MATCH_1};${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(geometry out segment)
  if(segment MATCHES "<property name=\"geometry\"[^>]*>${ws}<rect>${ws}<x>(-?[0-9]+)</x>${ws}<y>(-?[0-9]+)</y>${ws}<width>([0-9]+)</width>${ws}<height>([0-9]+)</height>")
    set(${out} "${CMAKE_MATCH_1};${CMAKE_MATCH_2};${CMAKE_MATCH_3};${CMAKE_MATCH_4}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Each widget's own segment: from its start tag to the next widget's start or end tag.
set(names)
set(rest "${ui}")
while(TRUE)
  string(FIND "${rest}" "<widget class=\"" at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" ${at} -1 rest)
  if(NOT rest MATCHES "^<widget class=\"([^\"]+)\" name=\"([^\"]+)\">")
    fail("a widget without class and name")
  endif()
  set(class "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  string(LENGTH "${CMAKE_MATCH_0}" head)
  string(SUBSTRING "${rest}" ${head} -1 rest)
  string(FIND "${rest}" "<widget " next_start)
  string(FIND "${rest}" "</widget>" next_end)
  set(stop ${next_start})
  if(stop EQUAL -1 OR (NOT next_end EQUAL -1 AND next_end LESS stop))
    set(stop ${next_end})
  endif()
  string(SUBSTRING "${rest}" 0 ${stop} segment)
  list(APPEND names "${name}")
  set(class_${name} "${class}")
  set(segment_${name} "${segment}")
endwhile()

if(NOT names)
  fail("no widgets")
endif()
list(GET names 0 window)
set(window_segment "${segment_${window}}")

# The window.
string_property(caption "${window_segment}" windowTitle)
geometry(window_geometry "${window_segment}")
if(NOT window_geometry)
  fail("no geometry for ${window}")
endif()
list(GET window_geometry 2 window_width)
list(GET window_geometry 3 window_height)
set(window_left "")
if(window_segment MATCHES "<property name=\"pos\"[^>]*>${ws}<point>${ws}<x>(-?[0-9]+)</x>${ws}<y>(-?[0-9]+)</y>")
  set(window_left ${CMAKE_MATCH_1})
  set(window_top ${CMAKE_MATCH_2})
else()
  list(GET window_geometry 0 window_left)
  list(GET window_geometry 1 window_top)
endif()

# The top panel: full width, a fixed height, a bevel; the progress bar sits on its bottom edge
# inside the bevel, the log fills the rest of the window.
if(NOT "pnlTop" IN_LIST names)
  fail("no pnlTop")
endif()
size_property(panel_size "${segment_pnlTop}" minimumSize)
if(NOT panel_size)
  fail("no fixed height for pnlTop")
endif()
list(GET panel_size 1 panel_height)
number_property(bevel "${segment_pnlTop}" lineWidth)
if(bevel STREQUAL "")
  set(bevel 0)
endif()

set(rows "")
set(ids "")
set(id 100)
foreach(name IN LISTS names)
  if(name STREQUAL window OR class_${name} STREQUAL "QMenu")
    continue()
  endif()
  set(class "${class_${name}}")
  set(segment "${segment_${name}}")
  geometry(g "${segment}")
  string_property(text "${segment}" text)
  set(checked false)
  if(segment MATCHES "<property name=\"checked\"[^>]*>${ws}<bool>true</bool>")
    set(checked true)
  endif()
  set(bold false)
  if(segment MATCHES "<font>${ws}(<[a-z]+>[^<]*</[a-z]+>${ws})*<bold>true</bold>")
    set(bold true)
  endif()
  set(hand false)
  if(segment MATCHES "PointingHandCursor")
    set(hand true)
  endif()
  set(colour -1)
  if(segment MATCHES "role=\"WindowText\">${ws}<brush[^>]*>${ws}<color[^>]*>${ws}<red>([0-9]+)</red>${ws}<green>([0-9]+)</green>${ws}<blue>([0-9]+)</blue>")
    math(EXPR colour "${CMAKE_MATCH_1} | (${CMAKE_MATCH_2} << 8) | (${CMAKE_MATCH_3} << 16)")
  endif()
  set(range_max 0)

  if(class MATCHES "Label$")
    if(segment MATCHES "<property name=\"pixmap\"")
      set(kind Image)
    else()
      set(kind Label)
    endif()
  elseif(class STREQUAL "QLineEdit")
    set(kind Edit)
  elseif(class STREQUAL "QComboBox")
    # Only a combo box typed in like an edit: its text is the input, its list offers values.
    if(NOT segment MATCHES "<property name=\"editable\"[^>]*>${ws}<bool>true</bool>")
      fail("combo box ${name} that cannot be typed in")
    endif()
    set(kind ComboBox)
    string_property(text "${segment}" currentText)
  elseif(class MATCHES "CheckBox$")
    set(kind CheckBox)
  elseif(class STREQUAL "QPushButton")
    set(kind Button)
  elseif(class STREQUAL "QFrame" AND name STREQUAL "pnlTop")
    set(kind Panel)
    set(g "0;0;${window_width};${panel_height}")
  elseif(class STREQUAL "QProgressBar")
    set(kind ProgressBar)
    size_property(bar_size "${segment}" minimumSize)
    if(NOT bar_size)
      fail("no fixed height for ${name}")
    endif()
    list(GET bar_size 1 bar_height)
    math(EXPR bar_top "${panel_height} - ${bevel} - ${bar_height}")
    math(EXPR bar_width "${window_width} - 2 * ${bevel}")
    set(g "${bevel};${bar_top};${bar_width};${bar_height}")
    number_property(range_max "${segment}" maximum)
  elseif(class MATCHES "Memo$|PlainTextEdit$")
    set(kind Memo)
    math(EXPR memo_height "${window_height} - ${panel_height}")
    set(g "0;${panel_height};${window_width};${memo_height}")
    string_property(text "${segment}" plainText)
  else()
    fail("widget ${name} of class ${class}, which the Win32 window does not know")
  endif()
  if(NOT g)
    fail("no geometry for ${name}")
  endif()
  list(JOIN g ", " g)
  cxx_literal(name_literal "${name}")
  cxx_literal(text_literal "${text}")
  string(APPEND rows
    "    {TControlId::${name}, ${name_literal}, TControlKind::${kind}, ${g}, ${text_literal}, "
    "${checked}, ${bold}, ${hand}, ${colour}, ${range_max}},\n")
  string(APPEND ids "  ${name} = ${id},\n")
  math(EXPR id "${id} + 1")
endforeach()

# Popup menu items, in the menu's order.
set(menu_rows "")
if(NOT ui MATCHES "<widget class=\"QMenu\" name=\"ppm\">(([ \t\r\n]*<addaction name=\"[^\"]+\"/>)+)")
  fail("no popup menu ppm")
endif()
string(REGEX MATCHALL "name=\"[^\"]+\"" actions "${CMAKE_MATCH_1}")
set(menu_id 200)
foreach(action IN LISTS actions)
  string(REGEX REPLACE "name=\"([^\"]+)\"" "\\1" action "${action}")
  if(NOT ui MATCHES "<action name=\"${action}\">${ws}<property name=\"text\">${ws}<string[^>]*>([^<]*)</string>")
    fail("no text for menu item ${action}")
  endif()
  xml_text(text "${CMAKE_MATCH_1}")
  cxx_literal(name_literal "${action}")
  cxx_literal(text_literal "${text}")
  string(APPEND menu_rows "    {TMenuId::${action}, ${name_literal}, ${text_literal}},\n")
  string(APPEND menu_ids "  ${action} = ${menu_id},\n")
  math(EXPR menu_id "${menu_id} + 1")
endforeach()

# Tab order.
string(REGEX MATCHALL "<tabstop>[^<]+</tabstop>" stops "${ui}")
set(tab_rows "")
foreach(stop IN LISTS stops)
  string(REGEX REPLACE "<tabstop>([^<]+)</tabstop>" "\\1" stop "${stop}")
  string(APPEND tab_rows "    TControlId::${stop},\n")
endforeach()
if(NOT tab_rows)
  fail("no tab order")
endif()

cxx_literal(caption_literal "${caption}")
file(CONFIGURE OUTPUT "${OUT_FILE}.new" @ONLY CONTENT [=[
// Written by layout_from_ui.cmake from the window's stored layout; edit the layout, not this.
#pragma once

#include "win32_window/layout_types.h"

namespace zelkora::win32 {

enum class TControlId : int {
@ids@};

enum class TMenuId : int {
@menu_ids@};

inline constexpr TWindowLayout kWindowLayout = {@caption_literal@, @window_left@, @window_top@, @window_width@, @window_height@, @bevel@};

inline constexpr TControlLayout<TControlId> kControls[] = {
@rows@};

inline constexpr TMenuItemLayout<TMenuId> kMenuItems[] = {
@menu_rows@};

inline constexpr TControlId kTabOrder[] = {
@tab_rows@};

}  // namespace zelkora::win32
]=])
# Only a changed table rebuilds the window.
file(COPY_FILE "${OUT_FILE}.new" "${OUT_FILE}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_FILE}.new")
