// Korvane knobs: two rotary encoders and two buttons on an Arduino (Uno,
// Nano, Leonardo, Pro Micro), reported to korvane-panel --input over USB
// serial in its line protocol (docs/inputs.md):
//
//   E1 +1     encoder 1 turned one detent clockwise (E1 -1: counter-clockwise)
//   B1 1      button 1 pressed (B1 0: released)
//
// Wiring (docs/inputs-wiring.svg): each encoder's A and B pins to two
// digital pins and its C (common) pin to GND; each button between a pin and
// GND. The pins use the internal pull-ups, so nothing else is needed.
// examples/inputs/serial.inputs maps E1, E2, B1 and B2.

const uint8_t EncoderPins[][2] = {{2, 3}, {4, 5}}; // A, B of E1 and E2
const uint8_t ButtonPins[] = {6, 7};              // B1, B2
const uint8_t Encoders = sizeof EncoderPins / sizeof EncoderPins[0];
const uint8_t Buttons = sizeof ButtonPins;

// Most encoders give four quadrature steps a detent. A step the table does
// not allow (both contacts changing at once, which bounce gives) counts 0.
const uint8_t StepsPerDetent = 4;
const int8_t QuadratureSteps[16] = {0, -1, 1, 0, 1, 0, 0, -1, -1, 0, 0, 1, 0, 1, -1, 0};
// A button's contact settles within this; changes sooner are bounce.
const unsigned long DebounceMillis = 20;

uint8_t encoderState[Encoders];
int8_t encoderSteps[Encoders];
bool buttonDown[Buttons];
unsigned long buttonChanged[Buttons];

uint8_t readEncoder(uint8_t i) {
  return (digitalRead(EncoderPins[i][0]) << 1) | digitalRead(EncoderPins[i][1]);
}

void setup() {
  Serial.begin(115200); // the baud= of the input file
  for (uint8_t i = 0; i < Encoders; ++i) {
    pinMode(EncoderPins[i][0], INPUT_PULLUP);
    pinMode(EncoderPins[i][1], INPUT_PULLUP);
    encoderState[i] = readEncoder(i);
  }
  for (uint8_t i = 0; i < Buttons; ++i)
    pinMode(ButtonPins[i], INPUT_PULLUP);
  Serial.println("# korvane knobs 1"); // a comment line: korvane-panel skips it
}

void loop() {
  const unsigned long now = millis();
  for (uint8_t i = 0; i < Encoders; ++i) {
    const uint8_t state = readEncoder(i);
    encoderSteps[i] += QuadratureSteps[(encoderState[i] << 2) | state];
    encoderState[i] = state;
    // A whole detent, at the resting position of the contacts.
    if (state == 3 && (encoderSteps[i] >= StepsPerDetent / 2 || encoderSteps[i] <= -StepsPerDetent / 2)) {
      Serial.print('E');
      Serial.print(i + 1);
      Serial.println(encoderSteps[i] > 0 ? " +1" : " -1");
      encoderSteps[i] = 0;
    } else if (state == 3) {
      encoderSteps[i] = 0; // bounce that came back to rest
    }
  }
  for (uint8_t i = 0; i < Buttons; ++i) {
    const bool down = digitalRead(ButtonPins[i]) == LOW;
    if (down != buttonDown[i] && now - buttonChanged[i] >= DebounceMillis) {
      buttonDown[i] = down;
      buttonChanged[i] = now;
      Serial.print('B');
      Serial.print(i + 1);
      Serial.println(down ? " 1" : " 0");
    }
  }
}
