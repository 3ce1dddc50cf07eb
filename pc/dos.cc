#include "pc/dos.h"

namespace pc::dos {
namespace {

Result Call(Bus& bus, Regs& r) {
  bus.Int(0x21, r);
  return Result{!r.carry(), r.ax};
}

}  // namespace

uint16_t GetPsp(Bus& bus) {
  Regs r;
  r.ax = 0x6200;
  bus.Int(0x21, r);
  return r.bx;
}

Date GetDate(Bus& bus) {
  Regs r;
  r.ax = 0x2A00;
  bus.Int(0x21, r);
  return Date{r.cx, r.dh(), r.dl(), r.al()};
}

Time GetTime(Bus& bus) {
  Regs r;
  r.ax = 0x2C00;
  bus.Int(0x21, r);
  return Time{r.ch(), r.cl(), r.dh(), r.dl()};
}

Result Create(Bus& bus, FarAddr name, uint16_t attributes) {
  Regs r;
  r.ax = 0x3C00;
  r.cx = attributes;
  r.ds = name.segment;
  r.dx = name.offset;
  return Call(bus, r);
}

Result Write(Bus& bus, uint16_t handle, FarAddr data, uint16_t count) {
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.ds = data.segment;
  r.dx = data.offset;
  return Call(bus, r);
}

Result GetDeviceInfo(Bus& bus, uint16_t handle) {
  Regs r;
  r.ax = 0x4400;
  r.bx = handle;
  bus.Int(0x21, r);
  return Result{!r.carry(), r.carry() ? r.ax : r.dx};
}

Result SetDeviceInfo(Bus& bus, uint16_t handle, uint16_t info) {
  Regs r;
  r.ax = 0x4401;
  r.bx = handle;
  r.dx = info;
  return Call(bus, r);
}

void DirectConsoleOutput(Bus& bus, uint8_t ch) {
  Regs r;
  r.ax = 0x0600;
  r.set_dl(ch);
  bus.Int(0x21, r);
}

Result Allocate(Bus& bus, uint16_t paragraphs) {
  Regs r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  return Call(bus, r);
}

Result Free(Bus& bus, uint16_t segment) {
  Regs r;
  r.ax = 0x4900;
  r.es = segment;
  return Call(bus, r);
}

}  // namespace pc::dos
