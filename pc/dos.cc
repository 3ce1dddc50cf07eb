/*
 * Wrappers load a fresh register set with the function number in AH, send it through the gate and
 * unpack the registers DOS answers in. Far pointers go in as DS:DX and come back as ES:BX.
 * Services that return a Result take success from the carry flag; the others report no failure to
 * their callers.
 */
#include "pc/dos.h"

namespace pc::dos {
namespace {

Result Call(Gate dos, Regs& r) {
  dos.Call(r);
  return Result{!r.carry(), r.ax};
}

}  // namespace

uint16_t GetPsp(Gate dos) {
  Regs r;
  r.ax = 0x6200;
  dos.Call(r);
  return r.bx;
}

void SetPsp(Gate dos, uint16_t segment) {
  Regs r;
  r.ax = 0x5000;
  r.bx = segment;
  dos.Call(r);
}

Version GetVersion(Gate dos) {
  Regs r;
  r.ax = 0x3000;
  dos.Call(r);
  return Version{r.al(), r.ah()};
}

FarAddr GetDta(Gate dos) {
  Regs r;
  r.ax = 0x2F00;
  dos.Call(r);
  return FarAddr{r.es, r.bx};
}

void SetDta(Gate dos, FarAddr dta) {
  Regs r;
  r.ax = 0x1A00;
  r.ds = dta.segment;
  r.dx = dta.offset;
  dos.Call(r);
}

FarAddr GetVector(Gate dos, uint8_t vector) {
  Regs r;
  // The vector shares AX with the function number: vector 24h makes 3524h.
  r.ax = static_cast<uint16_t>(0x3500 | vector);
  dos.Call(r);
  return FarAddr{r.es, r.bx};
}

void SetVector(Gate dos, uint8_t vector, FarAddr handler) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x2500 | vector);
  r.ds = handler.segment;
  r.dx = handler.offset;
  dos.Call(r);
}

FarAddr InDosFlag(Gate dos) {
  Regs r;
  r.ax = 0x3400;
  dos.Call(r);
  return FarAddr{r.es, r.bx};
}

Date GetDate(Gate dos) {
  Regs r;
  r.ax = 0x2A00;
  dos.Call(r);
  return Date{r.cx, r.dh(), r.dl(), r.al()};
}

Time GetTime(Gate dos) {
  Regs r;
  r.ax = 0x2C00;
  dos.Call(r);
  return Time{r.ch(), r.cl(), r.dh(), r.dl()};
}

Result Create(Gate dos, FarAddr name, uint16_t attributes) {
  Regs r;
  r.ax = 0x3C00;
  r.cx = attributes;
  r.ds = name.segment;
  r.dx = name.offset;
  return Call(dos, r);
}

// Success can still be a short write, so callers must compare the value with count.
Result Write(Gate dos, uint16_t handle, FarAddr data, uint16_t count) {
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.ds = data.segment;
  r.dx = data.offset;
  return Call(dos, r);
}

Result GetDeviceInfo(Gate dos, uint16_t handle) {
  Regs r;
  r.ax = 0x4400;
  r.bx = handle;
  dos.Call(r);
  // The word arrives in DX but an error code in AX, so the shared helper, which reads only AX,
  // cannot serve here.
  return Result{!r.carry(), r.carry() ? r.ax : r.dx};
}

Result SetDeviceInfo(Gate dos, uint16_t handle, uint16_t info) {
  Regs r;
  r.ax = 0x4401;
  r.bx = handle;
  // DOS wants DH zero here, so a word read by GetDeviceInfo needs masking first: 80D3h &
  // kInfoSettable is 00D3h.
  r.dx = info;
  return Call(dos, r);
}

void DirectConsoleOutput(Gate dos, uint8_t ch) {
  Regs r;
  r.ax = 0x0600;
  r.set_dl(ch);
  dos.Call(r);
}

Result Allocate(Gate dos, uint16_t paragraphs) {
  Regs r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  return Call(dos, r);
}

Result Free(Gate dos, uint16_t segment) {
  Regs r;
  r.ax = 0x4900;
  r.es = segment;
  return Call(dos, r);
}

Result Close(Gate dos, uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return Call(dos, r);
}

}  // namespace pc::dos
