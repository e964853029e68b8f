// The error reports of the markup readers. A reader never fails a document for a bad value: it
// reports it and uses the documented default. Reports tied to an XML element are collected per
// thread while an interface loads (ZmlErrorCollector) and logged once per load; reports without an
// element go to the console log at level 7 (errors).
//
// Formats: every format handed to ZmlReportError is a constant of the calling code; a text that was
// composed (of attribute values, names, file parts) is only ever an argument, passed to "%s", never
// the format, so a skin's text cannot steer the formatter.
//
// Threading: any thread; a collection belongs to the thread that installed it, so interfaces
// loading on several threads collect their errors apart.
#pragma once

#include "framework/foundation/TString.h"

class IXmlElement;
struct XmlAttribute;

// The calling thread's collection of element-bound reports, installed for the length of a load. A
// collector made while the thread already has a collection leaves that one in place (a nested load
// writes into the outer collection); the collector that installed it removes it when it goes.
class ZmlErrorCollector {
 public:
  ZmlErrorCollector();
  ~ZmlErrorCollector();
  ZmlErrorCollector(const ZmlErrorCollector&) = delete;
  ZmlErrorCollector& operator=(const ZmlErrorCollector&) = delete;

  // True when this collector installed the thread's collection.
  bool Installed() const { return m_installed; }
  // The text collected on this thread so far (empty without a collection).
  static TString<unsigned short> Text();
  // Whether the calling thread has a collection.
  static bool Active();

 private:
  bool m_installed = false;
  TString<unsigned short> m_text;
};

// Formats the message with the system's 16-bit formatter and reports it. With an element the
// message is framed with the element's tag and line (or lines) and appended to the thread's
// collection, and dropped when the thread has none; without an element it is written to the
// console log at level 7.
void ZmlReportError(IXmlElement* element, const char16_t* format, ...);

// "Invalid value ... Using default value ... instead.", with the attribute's name and line when
// its record is given.
void ZmlReportInvalidValue(IXmlElement* element, const XmlAttribute* attribute, const unsigned short* value,
                           const unsigned short* defaultText);
