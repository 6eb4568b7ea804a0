/*
 * Builds an SVG document as one string. The constructor writes the prolog, the root element, its
 * title and its style. Each drawing call appends one element, and Finish closes the root and hands
 * the text over. Every attribute goes through Attribute, so numbers take FormatNumber's form and
 * text passes through XmlText.
 */
#include "map/svg_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/display_text.h"

namespace kestav::map {

std::string XmlText(std::string_view raw) {
  // The display form comes first, then the noncharacters are replaced, then the XML specials are
  // escaped. The replacement text holds none of the five escaped characters, so it comes through
  // the escaping unchanged.
  std::string shown = TerminalText(raw);
  // XML forbids U+FFFE and U+FFFF, which are valid UTF-8.
  for (std::string_view bad : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
    const char* escaped = bad.back() == '\xBE' ? "\\xef\\xbf\\xbe" : "\\xef\\xbf\\xbf";
    // Each pass replaces the first match and searches again from the start. The replacement holds
    // no such three-byte sequence, so the loop ends.
    for (size_t at; (at = shown.find(bad)) != std::string::npos;) shown.replace(at, 3, escaped);
  }
  std::string out;
  // Escaping byte by byte keeps multi-byte UTF-8 sequences whole, since none of their bytes equals
  // one of these ASCII characters.
  for (char c : shown) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

SvgWriter::SvgWriter(double width, double height, std::string_view title,
                     std::string_view style) {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  Attribute("width", width);
  Attribute("height", height);
  // The viewBox matches the width and the height, so one user unit is one pixel.
  out_ += " viewBox=\"0 0 ";
  Number(width);
  out_ += ' ';
  Number(height);
  out_ += "\">\n<title>" + XmlText(title) + "</title>\n<style>";
  out_ += style;
  out_ += "</style>\n";
}

void SvgWriter::Rect(double x, double y, double width, double height, std::string_view css_class,
                     std::string_view tooltip) {
  out_ += "<rect";
  Attribute("class", css_class);
  Attribute("x", x);
  Attribute("y", y);
  Attribute("width", width);
  Attribute("height", height);
  End("rect", tooltip);
}

void SvgWriter::End(std::string_view element, std::string_view tooltip) {
  if (tooltip.empty()) {
    out_ += "/>\n";
    return;
  }
  out_ += "><title>" + XmlText(tooltip) + "</title></";
  out_ += element;
  out_ += ">\n";
}

void SvgWriter::Line(double x1, double y1, double x2, double y2, std::string_view css_class,
                     std::string_view id) {
  out_ += "<line";
  if (!id.empty()) Attribute("id", id);
  Attribute("class", css_class);
  Attribute("x1", x1);
  Attribute("y1", y1);
  Attribute("x2", x2);
  Attribute("y2", y2);
  out_ += "/>\n";
}

void SvgWriter::Text(double x, double y, std::string_view css_class, std::string_view raw,
                     double font_size, std::string_view id) {
  out_ += "<text";
  if (!id.empty()) Attribute("id", id);
  Attribute("class", css_class);
  Attribute("x", x);
  Attribute("y", y);
  // A size of zero or less leaves the attribute out, so the class decides the size.
  if (font_size > 0) Attribute("font-size", font_size);
  out_ += '>' + XmlText(raw) + "</text>\n";
}

void SvgWriter::Use(std::string_view href, double x, double y, double degrees,
                    std::string_view tooltip) {
  out_ += "<use href=\"#";
  out_ += href;
  out_ += "\" transform=\"translate(";
  Number(x);
  out_ += ' ';
  Number(y);
  out_ += ") rotate(";
  Number(degrees);
  out_ += ")\"";
  End("use", tooltip);
}

std::string SvgWriter::Finish() {
  out_ += "</svg>\n";
  // The text is moved out, so Finish is the writer's last call.
  return std::move(out_);
}

// Two decimals are finer than a pixel needs; trailing zeros are left out.
std::string FormatNumber(double value) {
  if (!std::isfinite(value)) value = 0;
  char text[64];
  // For example, -0.001 prints as -0.00. It loses its zeros and then its point to become -0, which
  // is written as 0. Likewise 3.10 becomes 3.1 and 100.00 becomes 100.
  int n = std::snprintf(text, sizeof text, "%.2f", value);
  if (std::strchr(text, '.')) {
    while (n > 0 && text[n - 1] == '0') --n;
    if (n > 0 && text[n - 1] == '.') --n;
  }
  std::string number(text, static_cast<size_t>(n));
  return number == "-0" ? "0" : number;
}

void SvgWriter::Attribute(std::string_view name, double value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  Number(value);
  out_ += '"';
}

void SvgWriter::Attribute(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += XmlText(value);
  out_ += '"';
}

}  // namespace kestav::map
