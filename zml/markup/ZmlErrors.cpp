/*
 * Words messages about bad markup and gathers them in a text belonging to the calling thread while
 * a ZmlErrorCollector is alive. The outermost collector installs its text and nested ones share
 * it. ZmlReportInvalidValue only builds wording and passes it to ZmlReportError, which drops
 * reports on an element when nothing collects and sends those without an element to the console.
 */
#include "zml/markup/ZmlErrors.h"

#include <cstdarg>

#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/MarkupServices.h"

namespace {

// The calling thread's collection: the text of the collector that installed it.
thread_local TString<unsigned short>* t_collection = nullptr;

const unsigned short* U(const char16_t* text) { return W(text); }

}  // namespace

ZmlErrorCollector::ZmlErrorCollector() {
  // A nested collector leaves m_installed false, so its destructor doesn't end the outer
  // collection.
  if (t_collection) return;
  t_collection = &m_text;
  m_installed = true;
}

ZmlErrorCollector::~ZmlErrorCollector() {
  if (m_installed) t_collection = nullptr;
}

TString<unsigned short> ZmlErrorCollector::Text() { return t_collection ? *t_collection : TString<unsigned short>(); }

bool ZmlErrorCollector::Active() { return t_collection != nullptr; }

void ZmlReportError(IXmlElement* element, const char16_t* format, ...) {
  // Past this test, a report with an element has a collection to append to, which the code below
  // relies on.
  if (element && !t_collection) return;
  TString<unsigned short> message;
  va_list args;
  va_start(args, format);
  message.FormatV(U(format), args);
  va_end(args);
  if (!element) {
    markup_services::WriteConsole(markup_services::kConsoleError, message);
    return;
  }
  TString<char> tag8;
  element->GetName(tag8);
  const TString<unsigned short> tag(tag8);
  const int open = element->GetLine(0), close = element->GetLine(1);
  if (close > open)
    t_collection->AppendFormat(U(u"\tError in tag <%s> on lines (%d-%d):\n\t%s\n"), tag.Chars(), open, close,
                               message.Chars());
  else
    t_collection->AppendFormat(U(u"\tError in tag <%s> on line (%d):\n\t%s\n"), tag.Chars(), open, message.Chars());
}

void ZmlReportInvalidValue(IXmlElement* element, const XmlAttribute* attribute, const unsigned short* value,
                           const unsigned short* defaultText) {
  // Null texts become empty ones, as both are formatted with %s.
  const unsigned short* v = value ? value : U(u"");
  const unsigned short* d = defaultText ? defaultText : U(u"");
  if (!attribute) {
    ZmlReportError(element, u"Invalid value \"%s\". Using default value \"%s\" instead.", v, d);
    return;
  }
  const TString<unsigned short> name(attribute->name);
  ZmlReportError(element,
                 u"Attribute \"%s\" on line %d\n...\n%s=\"%s\"\n...\nInvalid value \"%s\". Using default value \"%s\" "
                 u"instead.",
                 name.Chars(), attribute->line, name.Chars(), v, v, d);
}
