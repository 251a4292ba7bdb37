#!/usr/bin/env python3
"""Writes the skin's generated layouts: most of skin/xml/*.ui (Qt Designer files, loaded at run time
by the UI kit) and the layout index skin/xml/res.xml. The main layout repeats the same rows dozens of
times (31 bands, 8 outputs, 24 speakers), so it is written from this script rather than by hand.
The language files (skin/lan/) and the layouts named in HAND_EDITED are edited by hand and never
written here. What this script writes must stay equal, byte for byte, to the committed files: the
test SkinGeneratorMatchesCommittedSkin runs it into a scratch folder and compares.

Run: python3 tools/gen_skin.py [--out FOLDER]   (default: the skin/ folder of this checkout)"""

import argparse
import os
import sys
from xml.sax.saxutils import escape

SKIN = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skin"))
# Layouts kept by hand: small windows that read better as plain files. They are still listed in
# res.xml (see index()).
HAND_EDITED = ("xml/compare.ui", "xml/time_align.ui")
ROOT = SKIN  # where the files go; --out changes it
_ids = {}


def uid(prefix):
    _ids[prefix] = _ids.get(prefix, 0) + 1
    return f"{prefix}_{_ids[prefix]}"


def prop(name, value, stdset=True):
    attr = f' name="{name}"' + ("" if stdset else ' stdset="0"')
    if isinstance(value, bool):
        body = f"<bool>{'true' if value else 'false'}</bool>"
    elif isinstance(value, int):
        body = f"<number>{value}</number>"
    elif isinstance(value, tuple) and len(value) == 2:
        body = f"<size><width>{value[0]}</width><height>{value[1]}</height></size>"
    elif isinstance(value, tuple) and len(value) == 4:
        body = (f"<rect><x>{value[0]}</x><y>{value[1]}</y><width>{value[2]}</width>"
                f"<height>{value[3]}</height></rect>")
    elif isinstance(value, str) and "::" in value and " " not in value:
        body = f"<set>{value}</set>" if name == "alignment" or "|" in value else f"<enum>{value}</enum>"
    else:
        body = f"<string>{escape(str(value))}</string>"
    return f"<property{attr}>{body}</property>"


class W:
    """A widget of a .ui file."""

    def __init__(self, cls, name=None, text=None, layout=None, children=(), w=None, h=None, role=None,
                 geometry=None, user=None, visible=None, items=None, item_names=None, extra=None, acc=None,
                 acc_role=None, vgrow=None, fit=False):
        self.cls, self.name = cls, name or uid(cls.lower())
        # acc_role: what a screen reader calls a button or option ("check", "radio", "toggle");
        # vgrow: the vertical stretch factor of a widget that takes the spare height of its column;
        # fit: a combo box as wide as its longest item.
        self.acc_role, self.vgrow, self.fit = acc_role, vgrow, fit
        self.text, self.layout, self.children = text, layout, list(children)
        self.w, self.h, self.role, self.geometry = w, h, role, geometry
        self.user, self.visible, self.items, self.item_names = user, visible, items, item_names
        self.extra = dict(extra or {})
        if acc is not None:  # the accessible name: a language key, then its numbers (counted from 1)
            key, *args = acc if isinstance(acc, tuple) else (acc,)
            self.extra["accName"] = "${" + key + "}"
            if args:
                self.extra["accArgs"] = ",".join(str(a) for a in args)

    def xml(self, ind=""):
        out = [f'{ind}<widget class="{self.cls}" name="{self.name}">']
        p = []
        if self.acc_role:
            p.append(prop("accRole", self.acc_role, stdset=False))
        if self.vgrow is not None:
            p.append('<property name="sizePolicy"><sizepolicy hsizetype="Preferred" vsizetype="Expanding">'
                     f'<horstretch>0</horstretch><verstretch>{self.vgrow}</verstretch></sizepolicy></property>')
        if self.geometry:
            p.append(prop("geometry", self.geometry))
        if self.w is not None or self.h is not None:
            mn = (self.w or 0, self.h or 0)
            mx = (self.w if self.w is not None else 16777215, self.h if self.h is not None else 16777215)
            p.append(prop("minimumSize", mn))
            p.append(prop("maximumSize", mx))
        if self.fit:
            p.append(prop("sizeAdjustPolicy", "QComboBox::AdjustToContents"))
        if self.text is not None:
            p.append(prop("text", self.text))
        if self.user is not None:
            p.append(prop("userData", str(self.user), stdset=False))
        if self.role:
            p.append(prop("role", self.role, stdset=False))
        if self.visible is False:
            p.append(prop("visible", False))
        if self.item_names:
            p.append(prop("itemNames", ",".join(self.item_names), stdset=False))
        for k, v in self.extra.items():
            std = k not in ("group", "caption", "autoSelect", "accName", "accArgs", "curvecolor", "gridcolor",
                           "axiscolor")
            p.append(prop(k, v, stdset=std))
        out += [ind + "  " + x for x in p]
        for it in self.items or []:
            out.append(f"{ind}  <item>{prop('text', it)}</item>")
        if self.layout:
            out.append(self.layout.xml(ind + "  "))
        for c in self.children:
            out.append(c.xml(ind + "  "))
        out.append(f"{ind}</widget>")
        return "\n".join(out)


class Stretch:
    def __init__(self, horizontal=True, size=0):
        self.horizontal, self.size = horizontal, size

    def xml(self, ind=""):
        o = "Qt::Horizontal" if self.horizontal else "Qt::Vertical"
        sz = (self.size, 0) if self.horizontal else (0, self.size)
        pol = "QSizePolicy::Expanding" if self.size == 0 else "QSizePolicy::Fixed"
        return (f'{ind}<spacer name="{uid("spacer")}">{prop("orientation", o)}'
                f'<property name="sizeType"><enum>{pol}</enum></property>'
                f'{prop("sizeHint", sz, stdset=False)}</spacer>')


class L:
    """A layout: kind is "QHBoxLayout", "QVBoxLayout" or "QGridLayout" (grid items: (widget, row, col))."""

    def __init__(self, kind, items, margins=(0, 0, 0, 0), spacing=6):
        self.kind, self.items, self.margins, self.spacing = kind, items, margins, spacing

    def xml(self, ind=""):
        out = [f'{ind}<layout class="{self.kind}" name="{uid("layout")}">']
        out.append(ind + "  " + prop("spacing", self.spacing))
        for side, v in zip(("leftMargin", "topMargin", "rightMargin", "bottomMargin"), self.margins):
            out.append(ind + "  " + prop(side, v))
        for it in self.items:
            if isinstance(it, tuple):
                w, r, c = it
                out.append(f'{ind}  <item row="{r}" column="{c}">\n{w.xml(ind + "    ")}\n{ind}  </item>')
            else:
                out.append(f"{ind}  <item>\n{it.xml(ind + '    ')}\n{ind}  </item>")
        out.append(f"{ind}</layout>")
        return "\n".join(out)


def hbox(items, **kw):
    return L("QHBoxLayout", items, **kw)


def vbox(items, **kw):
    return L("QVBoxLayout", items, **kw)


def ui_file(path, root):
    assert path not in HAND_EDITED, path
    text = f'<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0">\n <class>{root.name}</class>\n'
    text += root.xml(" ") + "\n <resources/>\n <connections/>\n</ui>\n"
    with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
        f.write(text)


def label(text, role=None, **kw):
    return W("CLabelUI", text=text, role=role, **kw)


def caption_bar(title_name, title_text, close_only=True, extra=()):
    items = [label(title_text, "title", name=title_name), Stretch(), *extra]
    if not close_only:
        items.append(W("CButtonUI", "minbtn", "", w=34, h=28, role="sysbtn_min", acc="acc_minimize"))
    items.append(W("CButtonUI", "closebtn", "", w=34, h=28, role="sysbtn_close", acc="acc_close"))
    return W("CContainerUI", uid("caption"), role="caption", h=36,
             layout=hbox(items, margins=(14, 0, 4, 0), spacing=6))


# ---------------------------------------------------------------------------------------------- main

# One colour per output on the response graph, the same as the output's curve box in style.qss,
# bright enough on the dark plot; the current output is drawn last, over the others.
CURVE_COLORS = ["#FF4FC3F7", "#FFFF8A65", "#FFFFD54F", "#FF81C784", "#FFBA68C8", "#FFF06292", "#FF7986CB",
                "#FFD7CCC8"]
# The plot's grid lines, and its axis labels (kept readable on the dark plot).
GRID_COLOR = "#FF353D49"
AXIS_COLOR = "#FF8A94A3"

SOURCES = ["source_opt", "source_coax", "source_bt", "source_aux", "source_low", "source_hi", "source_dmp"]
FILTER_TYPES = ["${butterworth}", "${linkwitz_riley}", "${bessel}"]
SLOPES = [f"{6 * n} dB/oct" for n in range(1, 9)]

# Where each speaker type sits on the car seen from above (front at the top), 190 x 320.
SPEAKERS = {
    1: (34, 84), 4: (12, 84), 2: (34, 108), 6: (12, 108), 5: (34, 132), 3: (12, 132),
    7: (138, 84), 10: (160, 84), 8: (138, 108), 12: (160, 108), 11: (138, 132), 9: (160, 132),
    13: (12, 206), 14: (12, 230), 15: (34, 218), 16: (160, 206), 17: (160, 230), 18: (138, 218),
    19: (62, 58), 20: (86, 58), 21: (110, 58), 22: (62, 276), 23: (110, 276), 24: (86, 288),
}


def main_layout():
    title = W("CContainerUI", "title_bar", role="caption", h=40, layout=hbox([
        W("CLabelUI", "logo", w=26, h=26, role="logo"),
        label("KORV DSP Audio", "title", name="app_title"),
        label("VKM 68", "subtitle", name="model_name"),
        Stretch(),
        label("${display_scale}", "hint"),
        W("CEditUI", "edt_dpi", "96", w=48, h=26, acc="acc_display_scale"),
        W("CButtonUI", "btnDpi", "${apply}", h=26, role="flat", acc="acc_apply_scale"),
        Stretch(size=12),
        W("CButtonUI", "minbtn", "", w=40, h=32, role="sysbtn_min", acc="acc_minimize"),
        W("CButtonUI", "closebtn", "", w=40, h=32, role="sysbtn_close", acc="acc_close"),
    ], margins=(12, 0, 0, 0), spacing=8))

    tools = W("CContainerUI", "tool_bar", role="toolbar", h=52, layout=hbox([
        W("CButtonUI", "btnConnect", "${btn_disconnected}", w=132, h=34, role="connect", acc="acc_connect"),
        Stretch(size=10),
        label("${input_source}", "hint"),
        W("CComboUI", "btn_input_source", w=150, h=30, items=[f"${{{s}}}" for s in SOURCES], item_names=SOURCES,
          acc="acc_input_source"),
        Stretch(size=10),
        label("${master_volume}", "hint"),
        W("CSliderUI", "slider_main_volume", w=200, h=30, extra={"minimum": -60, "maximum": 0, "value": -20},
          acc="acc_master_volume"),
        W("CEditUI", "edit_main_volume", "-20", w=56, h=30, acc="acc_master_volume_edit"),
        W("COptionUI", "main_mute", "${ch_mute}", w=64, h=30, role="mute", acc="acc_master_mute"),
        Stretch(),
        W("CButtonUI", "btn_undo", "${btn_undo}", h=34, role="tool", acc="acc_undo"),
        W("CButtonUI", "btn_redo", "${btn_redo}", h=34, role="tool", acc="acc_redo"),
        W("CButtonUI", "btn_store_a", "${btn_store_a}", h=34, role="tool", acc="acc_store_a"),
        W("CButtonUI", "btn_store_b", "${btn_store_b}", h=34, role="tool", acc="acc_store_b"),
        W("CButtonUI", "btn_ab", "${btn_ab}", h=34, role="tool", acc="acc_ab"),
        W("CButtonUI", "btn_scene", "${btn_scene}", h=34, role="tool", acc="acc_scenes"),
        W("CButtonUI", "btn_option", "${btn_option}", h=34, role="tool", acc="acc_settings"),
        W("CButtonUI", "btn_advance", "${btn_advance}", h=34, role="tool", visible=False, acc="acc_advanced"),
        W("CButtonUI", "btn_irc", "", visible=False, acc="menu_autocal"),
    ], margins=(12, 9, 12, 9), spacing=8))

    speakers = [W("CButtonUI", f"speaker_{n}", "", user=n, role="speaker", geometry=(x, y, 18, 18),
                  acc=("acc_speaker_position", n), acc_role="radio")
                for n, (x, y) in sorted(SPEAKERS.items())]
    car = W("CContainerUI", "car_view", role="car", w=190, h=320, children=speakers)
    left = W("CContainerUI", "panel_speakers", role="panel", w=214, layout=vbox([
        label("${speaker_layout}", "header"),
        car,
        Stretch(horizontal=False),
        hbox_widget([W("COptionUI", "btn_lock_output", "${lock_output}", h=30, role="tool", acc="acc_lock"),
                     W("COptionUI", "btn_link_output", "${link_output}", h=30, role="tool", acc="acc_link")]),
        W("CButtonUI", "btn_reset_output", "${reset_output}", h=30, role="tool", acc="acc_reset_outputs"),
        hbox_widget([label("${delay_unit}", "hint"),
                     W("CComboUI", "comb_ch_unit", w=84, h=28, items=["${unit_ms}", "${unit_cm}", "${unit_inch}"],
                       item_names=["unit_ms", "unit_cm", "unit_inch"], acc="acc_delay_unit")]),
    ], margins=(12, 10, 12, 12), spacing=8))

    curve_panel = W("CContainerUI", "panel_curve", role="panel", layout=vbox([
        hbox_widget([label("${response}", "header"), Stretch(),
                     W("COptionUI", "btn_arg_eq", "${peq_mode}", h=28, role="tool", acc="acc_peq"),
                     W("CButtonUI", "btn_reset_eq", "${reset_eq}", h=28, role="tool", acc="acc_reset_eq"),
                     W("CButtonUI", "btn_bypass", "${bypass_eq}", h=28, role="tool", acc="acc_bypass_eq",
                       acc_role="toggle")]),
        # Its least height is the layout's, so it follows the display scale with every other size; it
        # takes any spare height of its panel.
        W("Curve", "equalizer", role="curve", h=None, acc="acc_response_curve", vgrow=1,
          extra={"minimumSize": (0, 150), "gridcolor": GRID_COLOR, "axiscolor": AXIS_COLOR,
                 "curvecolor": " ".join(CURVE_COLORS)}),
    ], margins=(12, 6, 12, 8), spacing=4))

    heads = [("", 52), ("${ch_type}", 100), ("", 22), ("${ch_level}", 124), ("${ch_mute}", 44), ("${ch_phase}", 44),
             ("${ch_delay}", 54), ("${ch_inputs}", 114)]
    header = hbox_widget([label(t, "colhead", w=w) for t, w in heads] + [Stretch()], spacing=4)
    outputs = W("CContainerUI", "panel_outputs", role="panel", layout=vbox([
        hbox_widget([label("${outputs}", "header"), Stretch()]),
        header,
        W("CContainerUI", "channel_settings"),
    ], margins=(12, 8, 12, 8), spacing=4))

    center = W("CContainerUI", "center_column", layout=vbox([curve_panel, outputs], spacing=10))

    rows = []
    for i in range(31):
        rows.append(W("CContainerUI", f"eq_row_{i}", role="eqrow", h=28, user=i, layout=hbox([
            label(str(i + 1), "bandno", w=24),
            W("CCheckBoxUI", f"pt_enable_{i}", "", user=i, w=20, extra={"checked": True}, acc=("acc_band_on", i + 1)),
            W("CEditUI", f"eq_freq_{i}", str(band_freq(i)), user=i, w=60, h=24, acc=("acc_band_freq", i + 1)),
            W("CEditUI", f"eq_q_{i}", "4.32", user=i, w=46, h=24, acc=("acc_band_q", i + 1)),
            W("CEditUI", f"eq_gain_{i}", "0.0", user=i, w=48, h=24, acc=("acc_band_gain", i + 1)),
            W("CSliderUI", f"eq_slider_{i}", user=i, h=24, extra={"minimum": -180, "maximum": 180, "value": 0},
              acc=("acc_band_gain_slider", i + 1)),
        ], margins=(6, 2, 8, 2), spacing=6)))
    scroll = W("QScrollArea", "eq_scroll", extra={"focusPolicy": "Qt::NoFocus", "widgetResizable": True, "frameShape": "QFrame::NoFrame",
                                                   "horizontalScrollBarPolicy": "Qt::ScrollBarAlwaysOff"},
               children=[W("CContainerUI", "eq_rows", role="eqlist", layout=vbox(rows, spacing=0))])
    eq_head = hbox_widget([label("${band}", "colhead", w=24), label("${band_on}", "colhead", w=20),
                           label("${freq}", "colhead", w=60), label("${q}", "colhead", w=46),
                           label("${gain}", "colhead", w=48), Stretch()], margins=(6, 0, 8, 0), spacing=6)
    xover_grid = L("QGridLayout", [
        (label("${high_pass}", "hint"), 0, 0),
        (W("CComboUI", "hp_type", h=28, fit=True, items=FILTER_TYPES, item_names=["type_0", "type_1", "type_2"],
           acc="acc_hp_type"), 0, 1),
        (W("CComboUI", "hp_slop", h=28, fit=True, items=["${off}"] + SLOPES, item_names=[f"slop_{n}" for n in range(0, 9)],
           acc="acc_hp_slope"), 0, 2),
        (W("CEditUI", "hp_freq", "20Hz", w=64, h=28, acc="acc_hp_freq"), 0, 3),
        (label("${low_pass}", "hint"), 1, 0),
        (W("CComboUI", "lp_type", h=28, fit=True, items=FILTER_TYPES, item_names=["type_0", "type_1", "type_2"],
           acc="acc_lp_type"), 1, 1),
        (W("CComboUI", "lp_slop", h=28, fit=True, items=["${off}"] + SLOPES, item_names=[f"slop_{n}" for n in range(0, 9)],
           acc="acc_lp_slope"), 1, 2),
        (W("CEditUI", "lp_freq", "20000Hz", w=64, h=28, acc="acc_lp_freq"), 1, 3),
    ], spacing=6)
    right = W("CContainerUI", "panel_eq", role="panel", w=356, layout=vbox([
        hbox_widget([label("${equalizer}", "header"), Stretch()]),
        eq_head,
        scroll,
        W("CContainerUI", "panel_xover", role="subpanel", layout=vbox([
            label("${crossover}", "header"),
            W("CContainerUI", "xover_grid", layout=xover_grid),
        ], margins=(0, 8, 0, 0), spacing=6)),
    ], margins=(12, 8, 12, 12), spacing=6))

    body = W("CContainerUI", "body", role="body", layout=hbox([left, center, right], margins=(10, 10, 10, 10), spacing=10))
    root = W("CContainerUI", "main_root", role="root", geometry=(0, 0, 1230, 650),
             layout=vbox([title, tools, body], spacing=0))
    ui_file("xml/main.ui", root)


def hbox_widget(items, margins=(0, 0, 0, 0), spacing=6):
    return W("CContainerUI", layout=hbox(items, margins=margins, spacing=spacing))


GEQ_FREQS = [20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600,
             2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000]


def band_freq(i):
    return GEQ_FREQS[i]


def channel_settings():
    rows = []
    for ch in range(8):
        inputs1 = hbox_widget([W("COptionUI", f"option_ch_in{k}_{ch}", str(k), user=ch, w=18, h=24, role="input",
                                 acc=("acc_output_input", ch + 1, k), acc_role="check") for k in (1, 2, 3)], spacing=1)
        inputs1.name = f"input_123_{ch}"
        inputs2 = hbox_widget([W("COptionUI", f"option_ch_in{k}_{ch}", str(k), user=ch, w=18, h=24, role="input",
                                 acc=("acc_output_input", ch + 1, k), acc_role="check") for k in (4, 5, 6)], spacing=1)
        inputs2.name = f"input_456_{ch}"
        rows.append(W("CContainerUI", f"ch_row_{ch}", role="chrow", h=28, user=ch, layout=hbox([
            W("COptionUI", f"ch_enable_{ch}", f"CH{ch + 1}", user=ch, w=52, h=24, role="chsel",
              extra={"autoSelect": False, "checked": ch == 0}, acc=("acc_output_select", ch + 1),
              acc_role="radio"),
            W("CButtonUI", f"ch_output_btn_{ch}", "${empty}", user=ch, w=100, h=24, role="chtype",
              acc=("acc_output_speaker", ch + 1)),
            W("CCheckBoxUI", f"ch_show_{ch}", "", user=ch, w=22, role=f"show{ch}", extra={"checked": True},
              acc=("acc_output_curve", ch + 1)),
            W("CContainerUI", f"ch_volume_bg_{ch}", user=ch, w=110, layout=hbox([
                W("CSliderUI", f"slider_ch_volume_{ch}", user=ch, h=24,
                  extra={"minimum": -600, "maximum": 0, "singleStep": 10, "pageStep": 10, "value": 0},
                  acc=("acc_output_level_slider", ch + 1)),
                W("CEditUI", f"edit_ch_volume_{ch}", "0.0", user=ch, w=48, h=24, acc=("acc_output_level", ch + 1))],
                spacing=4)),
            W("COptionUI", f"ch_mute_{ch}", "${ch_mute}", user=ch, w=44, h=24, role="mute",
              acc=("acc_output_mute", ch + 1)),
            W("COptionUI", f"ch_phase_{ch}", "${positive_phase}", user=ch, w=44, h=24, role="phase",
              acc=("acc_output_phase", ch + 1)),
            W("CEditUI", f"edit_ch_delay_{ch}", "0.000 ms", user=ch, w=68, h=24, acc=("acc_output_delay", ch + 1)),
            W("CSliderUI", f"slider_ch_delay_{ch}", user=ch, w=60, h=24, visible=False,
              extra={"minimum": 0, "maximum": 15000}, acc=("acc_output_delay_slider", ch + 1)),
            inputs1, inputs2,
            W("CContainerUI", f"control_empty_{ch}"),
        ], margins=(0, 2, 0, 2), spacing=4)))
    root = W("CContainerUI", "channel_rows", geometry=(0, 0, 600, 256), layout=vbox(rows, spacing=0))
    ui_file("xml/channel_settings_6in.ui", root)


# ------------------------------------------------------------------------------------------- dialogs

def buttons(third=True, confirm="${confirm}", cancel="${cancel}"):
    items = [Stretch(), W("CButtonUI", "confirm_btn", confirm, h=32, role="primary"),
             W("CButtonUI", "cancel_btn", cancel, h=32, role="tool")]
    if third:
        items.append(W("CButtonUI", "third_btn", "", h=32, role="tool", visible=False))
    items.append(Stretch())
    return hbox_widget(items, margins=(16, 0, 16, 16), spacing=10)


def dialog(file, name, size, body, title="${tips}", title_name="MessageTitle", **kw):
    root = W("CContainerUI", name, role="dialog", geometry=(0, 0, *size), layout=vbox([
        caption_bar(title_name, title),
        W("CContainerUI", uid("dlgbody"), layout=vbox(body, margins=(20, 14, 20, 10), spacing=10)),
        buttons(**kw),
    ], spacing=0))
    ui_file(file, root)


def dialogs():
    dialog("xml/msg.ui", "msg_root", (400, 200),
           [W("CLabelUI", "MessageText", "", role="message", extra={"wordWrap": True, "alignment": "Qt::AlignCenter"})])
    dialog("xml/msg_checkbox.ui", "msgcb_root", (420, 230), [
        W("CLabelUI", "MessageText", "${link_tips}", role="message", extra={"wordWrap": True}),
        # One direction or the other: the two choices exclude each other.
        W("CRadioUI", "check_box_0", "${copy_left_to_right}"),
        W("CRadioUI", "check_box_1", "${copy_right_to_left}"),
    ], third=False)
    dialog("xml/msg_name.ui", "msgname_root", (380, 190), [
        label("${name_prompt}", "message"),
        W("CEditUI", "name_edt", "", h=30, extra={"maxLength": 8}, acc="acc_name"),  # scene names: 8 UTF-16 units
    ], title="${name_title}", title_name="name_title")
    root = W("CContainerUI", "loading_root", role="dialog", geometry=(0, 0, 340, 130), layout=vbox([
        W("CLabelUI", "loading_text", "${loading}", role="message", extra={"alignment": "Qt::AlignCenter"}),
        W("CProgressUI", "loading_progress", h=6, extra={"minimum": 0, "maximum": 0}, acc="acc_loading"),
        W("CButtonUI", "closebtn", "", visible=False),
        W("CButtonUI", "confirm_btn", "", visible=False),
        W("CButtonUI", "cancel_btn", "", visible=False),
    ], margins=(24, 24, 24, 24), spacing=14))
    ui_file("xml/loading.ui", root)
    dialog("xml/about.ui", "about_root", (400, 250), [
        W("CLabelUI", "company_title", "KORV DSP Audio", role="company", extra={"alignment": "Qt::AlignCenter"}),
        W("CLabelUI", "fw_version", "", role="message", extra={"alignment": "Qt::AlignCenter"}),
        W("CLabelUI", "soft_version", "", role="message", extra={"alignment": "Qt::AlignCenter"}),
        W("CLabelUI", "inner_fw_version", "", role="message", visible=False, extra={"alignment": "Qt::AlignCenter"}),
    ], title="${about_title}", title_name="about_title")


# --------------------------------------------------------------------------------------------- menus

def menu_item(name, text, children=()):
    return W("CMenuElementUI", name, text, children=children)


def menus():
    def menu(file, name, items):
        ui_file(file, W("CMenuUI", name, children=items))

    menu("xml/option_menu.ui", "option_menu", [
        menu_item("option_item_firmware_upgrade", "${menu_firmware_upgrade}"),
        menu_item("option_item_time_alignment", "${menu_time_alignment}"),
        menu_item("option_item_reset_default", "${menu_reset_default}"),
        menu_item("option_item_language", "${menu_language}"),
        menu_item("option_item_about", "${menu_about}"),
    ])
    menu("xml/scene_menu.ui", "scene_menu", [
        menu_item("scene_item_load_scene", "${load_scene}"),
        menu_item("scene_item_saveas_scene", "${save_as_scene}"),
        menu_item("scene_item_delete_scene", "${delete_scene}"),
        menu_item("scene_item_load_file", "${menu_load_file}"),
        menu_item("scene_item_save_file", "${menu_save_file}"),
        menu_item("scene_item_compare_file", "${menu_compare_file}"),
        menu_item("scene_item_import_filters", "${menu_import_filters}"),
        menu_item("scene_item_export_filters", "${menu_export_filters}"),
        menu_item("scene_item_load_measurement", "${menu_load_measurement}"),
        menu_item("scene_item_load_target", "${menu_load_target}"),
        menu_item("scene_item_clear_measurement", "${menu_clear_measurement}"),
        menu_item("scene_item_fit_eq", "${menu_fit_eq}"),
        menu_item("scene_item_load_whole", "${menu_load_whole}"),
        menu_item("scene_item_save_whole", "${menu_save_whole}"),
    ])
    menu("xml/advance_menu.ui", "advance_menu", [
        menu_item("advance_item_autocal", "${menu_autocal}"),
        menu_item("advance_item_mixer", "${menu_mixer}"),
        menu_item("advance_item_noise_threshold", "${menu_noise_threshold}"),
        menu_item("advance_item_poweroff_delay", "${menu_poweroff_delay}"),
        menu_item("advance_item_ktv", "${menu_ktv}"),
    ])

    def side(prefix, full):
        kinds = [("high_freq", "${tweeter}"), ("mid_freq", "${midrange}"), ("low_freq", "${woofer}"),
                 ("mid_high_freq", "${midrange_tweeter}"), ("mid_low_freq", "${midrange_woofer}"),
                 ("all_freq", "${full}")]
        if not full:
            kinds = [kinds[0], kinds[2], kinds[5]]
        return [menu_item(f"{prefix}_{k}", t) for k, t in kinds]

    menu("xml/output_menu.ui", "output_menu", [
        menu_item("output_item_empty", "${empty}"),
        menu_item("output_menu_front", "${menu_front}", [
            menu_item("output_menu_front_left", "${menu_front_left}", side("output_menu_front_left", True)),
            menu_item("output_menu_front_right", "${menu_front_right}", side("output_menu_front_right", True)),
        ]),
        menu_item("output_menu_rear", "${menu_rear}", [
            menu_item("output_menu_rear_left", "${menu_rear_left}", side("output_menu_rear_left", False)),
            menu_item("output_menu_rear_right", "${menu_rear_right}", side("output_menu_rear_right", False)),
        ]),
        menu_item("output_menu_center", "${menu_center}", [
            menu_item("output_menu_center_high_freq", "${tweeter}"),
            menu_item("output_menu_center_low_freq", "${midrange}"),
            menu_item("output_menu_center_all_freq", "${full}"),
        ]),
        menu_item("output_menu_subwoof", "${menu_subwoof}", [
            menu_item("output_menu_subwoof_left", "${left_subwoofer}"),
            menu_item("output_menu_subwoof_right", "${right_subwoofer}"),
            menu_item("output_menu_subwoof_low", "${woofer}"),
        ]),
    ])


# --------------------------------------------------------------------------------------------- tools

def tool_window(file, name, size, title, body, title_name="tool_title"):
    root = W("CContainerUI", name, role="dialog", geometry=(0, 0, *size), layout=vbox([
        caption_bar(title_name, title),
        W("CContainerUI", uid("toolbody"), layout=vbox(body, margins=(20, 14, 20, 10), spacing=10)),
        buttons(third=False),
    ], spacing=0))
    ui_file(file, root)


# The karaoke items: slider and edit names, range (one byte each, two for the echo delay, signed
# for treble and bass) and the language key of the row's title.
KTV_ITEMS = [
    ("mic_volume", 0, 100, "ktv_mic_volume"),
    ("bgmusic_volume", 0, 100, "ktv_music_volume"),
    ("voice_changer", 0, 24, "ktv_voice_changer"),
    ("treble", -12, 12, "ktv_treble"),
    ("bass", -12, 12, "ktv_bass"),
    ("echo_level", 0, 30, "ktv_echo_level"),
    ("echo_delay", 0, 200, "ktv_echo_delay"),
    ("reverb_level", 0, 100, "ktv_reverb_level"),
    ("reverb_time", 0, 250, "ktv_reverb_time"),
]

MIXER_ROWS = 6
MIXER_ROW_HEIGHT = 83


def tools_layouts():
    groups = []
    for i in range(6):
        g = W("CContainerUI", f"prg_group_{i}", h=26, layout=hbox([
            W("CLabelUI", f"in_{i}", f"IN{i + 1}", role="hint", w=40),
            W("CProgressUI", f"progress_{i}", h=12, extra={"minimum": -100, "maximum": 0, "value": -100,
                                                          "textVisible": False}, acc=("acc_input_noise", i + 1)),
            W("CLabelUI", f"noise_{i}", "", role="hint", w=64),
        ], spacing=8))
        groups.append(g)
    tool_window("xml/noise_threshold.ui", "noise_root", (440, 340), "${menu_noise_threshold}", [
        hbox_widget([label("${noise_threshold_label}", "message"), Stretch(),
                     W("CEditUI", "value_edt", "", w=90, h=28, acc="acc_noise_threshold")]),
        label("${input_noise}", "header"),
        *groups,
        Stretch(horizontal=False),
    ])
    tool_window("xml/poweroff_delay.ui", "poweroff_root", (420, 210), "${menu_poweroff_delay}", [
        hbox_widget([label("${poweroff_delay_label}", "message"), Stretch(),
                     W("CEditUI", "value_edt", "", w=90, h=28, acc="acc_poweroff_delay")]),
        W("CSliderUI", "slider_poweroff_delay", h=26, extra={"minimum": 0, "maximum": 1000, "singleStep": 10,
                                                              "pageStep": 100, "value": 0},
          acc="acc_poweroff_delay_slider"),
        Stretch(horizontal=False),
    ])

    rows = []
    for key, lo, hi, text in KTV_ITEMS:
        rows.append(hbox_widget([
            label("${" + text + "}", "message", w=150),
            W("CSliderUI", f"slider_{key}", h=26, extra={"minimum": lo, "maximum": hi, "value": max(lo, 0)},
              acc="acc_" + text),
            W("CEditUI", f"edit_{key}", "", w=70, h=26, acc="acc_" + text),
        ], spacing=10))
    rows.append(W("COptionUI", "option_howling_control", "${ktv_howling}", h=28, role="tool",
                  acc="acc_ktv_howling"))
    tool_window("xml/ktv.ui", "ktv_root", (520, 470), "${menu_ktv}", rows + [Stretch(horizontal=False)])

    # The mixer: one column per output, one cell per input row, drawn for six rows of 83 pixels;
    # the window drops the rows its source does not have.
    left = [W("CContainerUI", "left_box_head", h=30)]
    for i in range(MIXER_ROWS):
        left.append(W("CContainerUI", f"left_box_{i}", h=MIXER_ROW_HEIGHT, layout=vbox([
            W("CLabelUI", f"title_label_{i}", "", role="message"),
            W("CLabelUI", f"second_{i}", "${mixer_level}", role="hint"),
        ], margins=(4, 6, 4, 6), spacing=2)))
        if i < MIXER_ROWS - 1:
            left.append(W("CContainerUI", f"left_grap_{i}", h=1, role="grap"))
            left.append(W("CContainerUI", f"second_grap_{i}", h=0))
    left.append(Stretch(horizontal=False))
    columns = [W("CContainerUI", "mixer_left", w=120, layout=vbox(left, spacing=0))]
    for o in range(8):
        cells = [label(f"CH{o + 1}", "colhead", name=f"column_title_{o}", h=30)]
        for i in range(MIXER_ROWS):
            cells.append(W("CContainerUI", f"box_{o}_{i}", h=MIXER_ROW_HEIGHT, layout=vbox([
                hbox_widget([
                    W("COptionUI", f"box_enable_{o}_{i}", "${mixer_on}", h=22, role="input",
                      acc=("acc_mixer_on", o + 1, i + 1), acc_role="check"),
                    W("COptionUI", f"box_phase_{o}_{i}", "180°", h=22, role="phase",
                      acc=("acc_mixer_phase", o + 1, i + 1), acc_role="check"),
                ], spacing=2),
                W("CSliderUI", f"box_volume_{o}_{i}", h=20, extra={"minimum": 0, "maximum": 100, "value": 0},
                  acc=("acc_mixer_level_slider", o + 1, i + 1)),
                W("CEditUI", f"box_edit_{o}_{i}", "0", h=22, acc=("acc_mixer_level", o + 1, i + 1)),
            ], margins=(4, 4, 4, 4), spacing=3)))
            if i < MIXER_ROWS - 1:
                cells.append(W("CContainerUI", f"box_grap_{o}_{i}", h=1, role="grap"))
        cells.append(Stretch(horizontal=False))
        columns.append(W("CContainerUI", f"column_{o}", w=96, layout=vbox(cells, spacing=0)))
    height = 36 + 30 + MIXER_ROWS * MIXER_ROW_HEIGHT + (MIXER_ROWS - 1) + 20 + 48
    root = W("CContainerUI", "mixer_root", role="dialog", geometry=(0, 0, 120 + 8 * 96 + 40, height), layout=vbox([
        caption_bar("tool_title", "${menu_mixer}"),
        W("CContainerUI", "mixer_grid", layout=hbox(columns, margins=(16, 8, 16, 8), spacing=0)),
        buttons(third=False),
    ], spacing=0))
    ui_file("xml/mixer.ui", root)


# The calibration window: outputs, items and target curve on the left, the measured spectra and
# computed EQ curves on the right, the run's progress and state below them.
def autocal_layout():
    outputs = [label("${outputs}", "header")]
    for ch in range(8):
        outputs.append(hbox_widget([
            W("COptionUI", f"ch_checkbox_{ch}", f"CH{ch + 1}", user=ch, h=26, w=90, role="tool",
              extra={"checked": True}, acc=("acc_irc_output", ch + 1), acc_role="check"),
            W("CLabelUI", f"ch_{ch + 1}: ", "", role="hint", visible=False, acc=("acc_irc_distance", ch + 1)),
            Stretch(),
        ], spacing=8))
    items = [label("${irc_items}", "header"), hbox_widget([
        W("COptionUI", "irc_eq", "${irc_item_eq}", h=26, role="tool", extra={"checked": True}, acc="acc_irc_item_eq"),
        W("COptionUI", "irc_delay", "${ch_delay}", h=26, role="tool", extra={"checked": True},
          acc="acc_irc_item_delay"),
        W("COptionUI", "irc_phase", "${ch_phase}", h=26, role="tool", extra={"checked": True},
          acc="acc_irc_item_phase"),
    ], spacing=6)]
    targets = [W("COptionUI", f"audio_effect_{k}", str(k + 1), h=26, role="tool", extra={"group": "irc_effect"},
                 acc=("acc_irc_target", k + 1)) for k in range(9)]
    target_grid = W("CContainerUI", uid("targets"), layout=L("QGridLayout", [
        (t, k // 3, k % 3) for k, t in enumerate(targets)], spacing=6))
    left = W("CContainerUI", "irc_left", w=250, layout=vbox(
        outputs + items + [label("${irc_targets}", "header"), target_grid, Stretch(horizontal=False)], spacing=6))
    right = W("CContainerUI", "irc_right", layout=vbox([
        W("CurveAc", "equalizer_ac", role="curve", acc="acc_irc_graph", extra={"minimumSize": (560, 300)}),
        hbox_widget([
            W("COptionUI", "display_spk", "${irc_show_spectrum}", h=26, role="tool", extra={"checked": True}),
            W("COptionUI", "display_eq", "${irc_show_eq}", h=26, role="tool", extra={"checked": True}),
            Stretch(),
        ], spacing=6),
        W("CProgressUI", "progress", h=14, extra={"minimum": 0, "maximum": 100, "value": 0, "textVisible": False},
          acc="acc_irc_progress"),
        W("CLabelUI", "tips", "${irc_start_tips}", role="message", h=24),
    ], spacing=8))
    bottom = hbox_widget([
        Stretch(),
        W("SButton", "start_auto_cal", "${start_irc}", h=32, w=110, role="primary", acc="acc_irc_start"),
        W("CButtonUI", "irc_save_data", "${apply}", h=32, w=110, role="tool", acc="acc_irc_apply"),
        W("CButtonUI", "irc_cancel_data", "${irc_discard}", h=32, w=110, role="tool", acc="acc_irc_discard"),
        Stretch(),
    ], margins=(16, 0, 16, 16), spacing=10)
    root = W("CContainerUI", "autocal_root", role="dialog", geometry=(0, 0, 900, 560), layout=vbox([
        caption_bar("tool_title", "${menu_autocal}"),
        W("CContainerUI", uid("toolbody"), layout=hbox([left, right], margins=(20, 14, 20, 10), spacing=16)),
        bottom,
    ], spacing=0))
    ui_file("xml/auto_cal.ui", root)
def scene_list():
    """The scene list: ten slots under a header; the window sets the title and the confirm text."""
    header = W("CContainerUI", "list_header", h=25, role="colhead", layout=hbox([
        label("${scene_list_no}", "colhead", w=26),
        label("${scene_list_name}", "colhead"),
    ], margins=(6, 0, 6, 0)))
    dialog("xml/scene_list.ui", "scene_root", (380, 420), [
        header,
        W("CListUI", "listview", acc="acc_scene_list"),
    ], title="${load_scene}", third=False)
# ------------------------------------------------------------------------------------ firmware update

UPDATE_LAYOUT_IDS = {"XML_UPDATE_FW": "xml/update_fw.ui", "XML_FORCE_UPDATE": "xml/force_update.ui"}


def update_layouts():
    def window(file, name, size, title, body):
        root = W("CContainerUI", name, role="dialog", geometry=(0, 0, *size), layout=vbox([
            caption_bar("update_title", title),
            W("CContainerUI", uid("updbody"), layout=vbox(body, margins=(20, 14, 20, 10), spacing=10)),
            hbox_widget([Stretch(), W("CButtonUI", "update_btn", "${update_start}", h=32, role="primary"),
                         W("CButtonUI", "cancel_btn", "${cancel}", h=32, role="tool"), Stretch()],
                        margins=(16, 0, 16, 16), spacing=10),
        ], spacing=0))
        ui_file(file, root)

    def bar(name, acc):
        return W("CProgressUI", name, h=10, extra={"minimum": 0, "maximum": 100, "value": 0, "textVisible": False},
                 acc=acc)

    window("xml/update_fw.ui", "update_fw_root", (520, 330), "${update_fw_title}", [
        label("${update_fw_file}", "header"),
        hbox_widget([W("CEditUI", "file_path_edt", "", h=30, acc="acc_update_file"),
                     W("CButtonUI", "file_btn", "${update_browse}", h=30, role="tool")], spacing=8),
        W("CLabelUI", "file_info", "", role="hint", extra={"wordWrap": True}),
        bar("progress", "acc_update_progress"),
        W("CLabelUI", "update_tips", "", role="message", extra={"wordWrap": True}),
        W("CLabelUI", "backup_info", "", role="hint", extra={"wordWrap": True}),
        Stretch(horizontal=False),
    ])
    window("xml/force_update.ui", "force_update_root", (520, 340), "${force_update_title}", [
        hbox_widget([label("${fw_kind_mcu}", "message"), Stretch(), W("CLabelUI", "mcu_file", "", role="hint")]),
        bar("mcu_progress", "acc_update_mcu_progress"),
        hbox_widget([label("${fw_kind_dsp}", "message"), Stretch(), W("CLabelUI", "flash_file", "", role="hint")]),
        bar("flash_progress", "acc_update_flash_progress"),
        W("CCheckBoxUI", "check_box_facotry", "${update_factory_box}"),
        W("CLabelUI", "update_tips", "", role="message", extra={"wordWrap": True}),
        Stretch(horizontal=False),
    ])


def filter_layouts():
    # What a filter list would change, before anything changes: Apply or Cancel. Generated last,
    # so that the generated names of the other layouts stay as they were.
    dialog("xml/filter_report.ui", "filterreport_root", (640, 440), [
        W("CLabelUI", "FilterReportSummary", "", role="message", extra={"wordWrap": True}),
        W("CListUI", "filter_report_list", h=280, acc="acc_filter_report_list"),
    ], title="${filter_report_title}", third=False, confirm="${filter_apply}")


def fit_layouts():
    # The EQ fit of the current output: range, band count, largest boost, the error before and
    # after; Apply or Cancel. Generated after the filter report for the same reason.
    def field(name, text, unit, acc):
        return hbox_widget([label(text, "message", w=150), W("CEditUI", name, "", w=90, h=28, acc=acc),
                            label(unit, "hint", w=40), Stretch()], spacing=8)
    dialog("xml/fit_eq.ui", "fiteq_root", (480, 400), [
        W("CLabelUI", "fit_source", "", role="message", extra={"wordWrap": True}),
        field("fit_lo", "${fit_from}", "Hz", "acc_fit_lo"),
        field("fit_hi", "${fit_to}", "Hz", "acc_fit_hi"),
        field("fit_bands", "${fit_bands}", "", "acc_fit_bands"),
        field("fit_boost", "${fit_boost}", "dB", "acc_fit_boost"),
        W("CCheckBoxUI", "fit_parametric", "${fit_parametric}", acc="acc_fit_parametric"),
        hbox_widget([W("CButtonUI", "fit_run", "${fit_run}", h=30, role="tool", acc="acc_fit_run"), Stretch()]),
        W("CLabelUI", "fit_result", "", role="message", extra={"wordWrap": True}),
    ], title="${fit_title}", third=False, confirm="${filter_apply}")


# ----------------------------------------------------------------------------------------- index

def index():
    ids = {
        "XML_MAIN": "xml/main.ui", "XML_MSG": "xml/msg.ui", "XML_LOADING": "xml/loading.ui",
        "XML_MSG_NAME": "xml/msg_name.ui", "XML_CHECKBOX_MSG": "xml/msg_checkbox.ui", "XML_ABOUT": "xml/about.ui",
        "xml/channel_settings_6in.xml": "xml/channel_settings_6in.ui",
        "xml/option_menu.xml": "xml/option_menu.ui", "xml/scene_menu.xml": "xml/scene_menu.ui",
        "xml/advance_menu.xml": "xml/advance_menu.ui", "xml/output_menu.xml": "xml/output_menu.ui",
        "XML_NOISE_THRESHOLD": "xml/noise_threshold.ui", "XML_POWEROFF_DELAY": "xml/poweroff_delay.ui",
        "XML_TIME_ALIGN": "xml/time_align.ui", "XML_COMPARE": "xml/compare.ui",
        "XML_KTV": "xml/ktv.ui", "XML_MIXER": "xml/mixer.ui",
        "XML_AUTO_CAL": "xml/auto_cal.ui", "XML_FILTER_REPORT": "xml/filter_report.ui",
        "XML_FIT_EQ": "xml/fit_eq.ui",
    }
    ids["XML_SENCE_PROFILE"] = "xml/scene_list.ui"
    ids.update(UPDATE_LAYOUT_IDS)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<Res>"]
    lines += [f'  <layout id="{k}" file="{v}"/>' for k, v in ids.items()]
    lines.append("</Res>")
    with open(os.path.join(ROOT, "xml/res.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main(argv=None):
    global ROOT
    _ids.clear()
    parser = argparse.ArgumentParser(description="Writes the skin's generated layouts.")
    parser.add_argument("--out", default=SKIN, metavar="FOLDER",
                        help="the skin folder to write into (default: %(default)s); xml/ is made in it")
    ROOT = parser.parse_args(argv).out
    os.makedirs(os.path.join(ROOT, "xml"), exist_ok=True)
    main_layout()
    channel_settings()
    dialogs()
    menus()
    tools_layouts()
    autocal_layout()
    scene_list()
    update_layouts()
    filter_layouts()
    fit_layouts()
    index()


if __name__ == "__main__":
    sys.exit(main())
