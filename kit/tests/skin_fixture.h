// A skin shaped like the installer's: a 600 x 410 window, a 230-pixel caption, rows of
// floating controls, and fake pictures for every image it names.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/paint_manager.h"

#include "kit/tests/fake_platform.h"
#include "kit/tests/zip_writer.h"

namespace kyt::kit::testing {

// The row heights add up to the window: 230 + 6 + 10 + 34 + 30 + 10 + 42 + 20 + 28 = 410. A
// floating control's pos counts from its own row, so DirPathEd with top 0 sits at y = 230 + 6 + 10
// = 246 in the window. Tests compare literal positions, so changing one height moves everything
// below it and breaks their numbers.
inline const char* kInstallerLikeSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="600,410" caption="0,0,0,230">
  <Font id="0" name="微软雅黑" size="30" bold="false" />
  <Font id="1" name="微软雅黑" size="16" bold="false" />
  <Font id="2" name="微软雅黑" size="13" bold="true" />
  <Font id="3" name="微软雅黑" size="12" bold="false" default="true" />
  <Font id="4" name="微软雅黑" size="12" bold="false" />
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="230" bkimage="common/top.png">
      <Label float="true" pos="20,198,200,218" text="软件版本 V3.0" font="4" textcolor="#FFFFFFFF" />
      <Button name="MinBtn" float="true" pos="538,6,556,24" tooltip="最小化"
              normalimage="common/min_no.png" hotimage="common/min_hot.png" pushedimage="common/min_hot.png" />
      <Button name="CloseBtn" float="true" pos="574,6,592,24" tooltip="关闭"
              normalimage="common/close_no.png" hotimage="common/close_hot.png" pushedimage="common/close_hot.png" />
    </HorizontalLayout>
    <HorizontalLayout height="6" bkimage="common/shadow.png" />
    <HorizontalLayout height="10" />
    <HorizontalLayout height="34">
      <Label float="true" pos="36,0,106,32" text="安装到:" font="2" align="right" />
      <Edit name="DirPathEd" float="true" pos="110,0,476,32" font="2" textpadding="8,0,8,0"
            bkimage="common/ed.png" />
      <Button name="SetDirBtn" float="true" pos="486,0,565,34" text="更改目录" tooltip="更改安装目录"
              font="3" normalimage="common/dir_no.png" hotimage="common/dir_hot.png" pushedimage="common/dir_hot.png" />
    </HorizontalLayout>
    <HorizontalLayout height="30">
      <Label name="SpaseLab" float="true" pos="110,0,243,30" text="剩余空间：" font="3" />
    </HorizontalLayout>
    <HorizontalLayout height="10" />
    <HorizontalLayout height="42">
      <Button name="InstallationBtn" float="true" pos="238,0,361,42" text="立即安装" tooltip="立即安装"
              font="1" textcolor="#FFFFFFFF" disabledtextcolor="#FFCCCCCC" bkimage="common/installation_no.png" />
    </HorizontalLayout>
    <HorizontalLayout height="20" />
    <HorizontalLayout height="28">
      <Option name="QuickOpt" float="true" pos="19,2,159,22" text="创建桌面快捷方式" selected="true"
              font="3" textpadding="20,0,0,0"
              normalimage="file='common/select_no.png' dest='0,2,16,18'"
              selectedimage="file='common/select_hot.png' dest='0,2,16,18'" />
      <Label float="true" pos="345,0,513,20" text="安装本软件代表您已同意" font="4" align="right" />
      <Button name="Link" float="true" pos="515,0,595,20" text="许可使用协议" font="4"
              textcolor="#FF2684F0" hottextcolor="#FF4FA0FF" />
    </HorizontalLayout>
  </VerticalLayout>
</Window>
)";

// The control, which the test needs to be there.
template <class T = Control>
T& Need(const PaintManager& manager, const char* name) {
    // Looks the control up by name as a T; the result is a reference into the manager's tree and
    // owns nothing.
    T* control = manager.Find<T>(name);
    if (control == nullptr) {
        // ADD_FAILURE records the failure but does not leave the function, and there is no control
        // to return a reference to. The abort therefore ends the whole test process, after the
        // message has named the control.
        ADD_FAILURE() << "no control " << name;
        std::abort();
    }
    return *control;
}

// Packs the markup as Main.xml, the name the test window asks for, together with the pictures. A
// test that passes its own markup gets the same pictures, so it may use any of these images
// without further set-up.
inline std::string InstallerLikeArchive(const std::string& markup = kInstallerLikeSkin) {
    std::vector<ZipItem> items{{"Main.xml", markup, true}};
    // Name, width and height, kept as strings so that one plain array holds them. An image newly
    // named in the skin needs a row here. installation_start is available although the skin does
    // not name it.
    const char* pictures[][3] = {
        {"top", "600", "230"},
        {"shadow", "600", "6"},
        {"min_no", "18", "18"},
        {"min_hot", "18", "18"},
        {"close_no", "18", "18"},
        {"close_hot", "18", "18"},
        {"ed", "366", "32"},
        {"dir_no", "79", "34"},
        {"dir_hot", "79", "34"},
        {"installation_no", "123", "42"},
        {"installation_start", "123", "42"},
        {"select_no", "16", "16"},
        {"select_hot", "16", "16"},
    };
    for (const auto& p : pictures) {
        // The row for "top" becomes common/top.png, 600 by 230. The bare name also goes into the
        // fake picture, and it is what a recording canvas later writes, as in "picture top
        // 0,0,600,230".
        items.push_back({std::string("common/") + p[0] + ".png",
                         FakePictureBytes(std::stoi(p[1]), std::stoi(p[2]), p[0]), false});
    }
    return WriteZip(items);
}

}  // namespace kyt::kit::testing
