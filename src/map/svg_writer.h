// A small writer of SVG text, so that pictures need no drawing library:
// elements appended to one string, numbers in a fixed form, names escaped
// for XML.
#pragma once

#include <string>
#include <string_view>

namespace kestav::map {

// Bytes of a name as XML text, as the tables of gsltool show them
// (TerminalText) with & < > " ' escaped and the two noncharacters XML
// forbids written as \xNN: whatever a file holds, the document stays
// well-formed.
std::string XmlText(std::string_view raw);

// A coordinate as SVG text: at most two decimals, no trailing zeros.
std::string FormatNumber(double value);

class SvgWriter {
 public:
  // Starts a document of width × height pixels with a title and a style sheet.
  SvgWriter(double width, double height, std::string_view title, std::string_view style);

  // Any markup, as it is.
  void Raw(std::string_view markup) { out_ += markup; }
  // <rect> and <line> of a class; <text> of a class with escaped content.
  // A `tooltip` is the element's <title>, which viewers show on hover.
  void Rect(double x, double y, double width, double height, std::string_view css_class,
            std::string_view tooltip = {});
  void Line(double x1, double y1, double x2, double y2, std::string_view css_class,
            std::string_view id = {});
  void Text(double x, double y, std::string_view css_class, std::string_view raw,
            double font_size = 0, std::string_view id = {});
  // <use> of a symbol, moved to (x, y) and turned clockwise by `degrees`.
  void Use(std::string_view href, double x, double y, double degrees,
           std::string_view tooltip = {});

  // Ends the document and gives it.
  std::string Finish();

 private:
  void Number(double value) { out_ += FormatNumber(value); }
  void Attribute(std::string_view name, double value);
  void Attribute(std::string_view name, std::string_view value);
  // Ends an element: "/>", or its <title> and its end tag.
  void End(std::string_view element, std::string_view tooltip);

  std::string out_;
};

}  // namespace kestav::map
